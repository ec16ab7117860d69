#pragma once
// The picture of a headless run with --view clear: the ticks still draw the
// designed picture, and --png and --record take the clear view of the world
// instead, as the window shows it fitted to the picture's size.
#include <memory>

#include <QImage>

#include "render/PictureCanvas.h"
#include "render/VideoEncoder.h"

namespace virmal {

class ClearPngPicture : public HeadlessPicture {
 public:
  ClearPngPicture(int32_t width, int32_t height);
  ~ClearPngPicture() override;
  MapCanvas& Canvas() override { return designed_.Canvas(); }
  void Watch(const World& world) override { world_ = &world; }
  bool SavePng(const std::string& path, std::string& error) override;
  bool StartVideo(const VideoRequest& request, std::string& error) override;
  bool AddVideoFrame(std::string& error) override;
  bool FinishVideo(std::string& error) override;
  // The clear view as last drawn.
  const QImage& Clear() const { return clear_; }

 private:
  const QImage& Draw();

  PngPicture designed_;
  const World* world_ = nullptr;
  QImage clear_;
  std::unique_ptr<VideoEncoder> video_;
};

}  // namespace virmal
