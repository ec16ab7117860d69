// R: the run as it is shown, to virmal-seed<S>-tick<T>.mp4 in the working
// directory: each tick's picture as it is shown, at the moment it is shown,
// so that the video plays at the pace of the run, pauses included.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "window/Main.h"

namespace virmal {
namespace {

// Makes an empty file under a name no file has (`stem`, `stem`-2, ...), for
// the video to fill: a recording never replaces a file. False with why.
bool MakeFreshFile(const std::string& dir, const std::string& stem, const std::string& ext, std::string& path,
                   std::string& error) {
  const std::string prefix = dir.empty() || dir == "." ? std::string() : dir + "/";
  for (int k = 1; k <= 9999; ++k) {
    path = prefix + stem + (k == 1 ? std::string() : "-" + std::to_string(k)) + ext;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    if (errno != EEXIST) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
  }
  error = prefix + stem + ext + ": 9999 files of that name already";
  return false;
}

}  // namespace

void TFmMain::RecordKey() {
  if (video_) {
    StopRecording();
    return;
  }
  if (State() == Phase::Waiting) {
    Say(QStringLiteral(u"Нечего записывать: прогон ещё не начат"));
    return;
  }
  std::string path, error;
  if (!MakeFreshFile(settings_.saveDir, FileStem(), ".mp4", path, error)) {
    ShowError(QStringLiteral(u"Не удалось начать запись: %1").arg(QString::fromStdString(error)));
    return;
  }
  VideoSettings video;
  video.width = picture_->Width();
  video.height = picture_->Height();
  // The pace's frames a second as the file's nominal rate; the frames keep their own moments.
  video.fps = kPaces[pace_] > 0 ? std::min(kPaces[pace_], 60) : 60;
  video.timed = true;
  // Beside the ticks' team, the drawing's and the log's threads, never more threads than cores.
  video.threads = std::clamp(SpareCores(team_->workers.Count() + drawTeam_->Count() + 1), 1, 4);
  auto encoder = std::make_unique<VideoEncoder>();
  if (!encoder->Open(path, video, error)) {
    std::remove(path.c_str());
    ShowError(QStringLiteral(u"Не удалось начать запись: %1").arg(QString::fromStdString(error)));
    return;
  }
  video_ = std::move(encoder);
  videoPath_ = path;
  videoTick_ = UINT64_MAX;
  videoClock_.start();
  // The picture as it stands is the first frame.
  picture_->FinishRender();
  RecordShownFrame();
  if (video_) Say(QStringLiteral(u"Запись начата: %1").arg(QString::fromStdString(path)));
}

void TFmMain::RecordShownFrame() {
  if (!video_ || world_->TicksDone == videoTick_) return;
  std::string error;
  if (!video_->AddFrameAt(picture_->Image(), videoClock_.elapsed(), error)) {
    // What was recorded stays playable; the run goes on.
    std::string ignored;
    video_->Close(ignored);
    video_.reset();
    videoPath_.clear();
    ShowError(QStringLiteral(u"Запись остановлена: %1").arg(QString::fromStdString(error)));
    return;
  }
  videoTick_ = world_->TicksDone;
}

void TFmMain::StopRecording() {
  if (!video_) return;
  std::string error;
  // The last picture stands until the moment of the stop.
  picture_->FinishRender();
  bool ok = video_->AddFrameAt(picture_->Image(), videoClock_.elapsed(), error);
  std::string closeError;
  if (!video_->Close(closeError) && ok) {
    ok = false;
    error = closeError;
  }
  const QString path = QString::fromStdString(videoPath_);
  video_.reset();
  videoPath_.clear();
  if (ok) {
    Say(QStringLiteral(u"Записано: %1").arg(path));
  } else {
    ShowError(QStringLiteral(u"Не удалось дописать запись: %1").arg(QString::fromStdString(error)));
  }
}

QString TFmMain::RecordingNote() const {
  if (!video_) return {};
  return QStringLiteral(u"● Запись: %1").arg(QString::fromStdString(videoPath_));
}

}  // namespace virmal
