/*
 * Decodes a video file from start to end with FFmpeg and records its codec, size, rate, frame
 * count and frame times, turning just the requested frames into RGB pictures. ReadVideo feeds
 * packets to the decoder one at a time, takes out whatever frames are ready after each, and
 * finishes with an empty send for those held back. A Reader owns the FFmpeg objects, so an early
 * error return frees them too. ChannelDistance is the measure for comparing decoded colours with
 * drawn ones.
 */
#include "render/VideoReadBack.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace virmal::videotest {
namespace {

std::string Reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The pointers start as null because FFmpeg's free functions accept null, which lets the
// destructor run after a failure at any step.
struct Reader {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  ~Reader() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

QImage ToRgb(const AVFrame& frame) {
  QImage image(frame.width, frame.height, QImage::Format_RGB32);
  SwsContext* sws = sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
                                   frame.height, AV_PIX_FMT_RGB32, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr,
                                   nullptr);
  // The matrix and range the file says it was made with.
  const int space = frame.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  const int* table = sws_getCoefficients(space);
  // The output is full range; 1 << 16 is 1.0 in fixed point, so contrast and saturation stay
  // unchanged, and brightness is 0.
  sws_setColorspaceDetails(sws, table, frame.color_range == AVCOL_RANGE_JPEG, table, 1, 0, 1 << 16, 1 << 16);
  uint8_t* planes[1] = {image.bits()};
  const int strides[1] = {static_cast<int>(image.bytesPerLine())};
  sws_scale(sws, frame.data, frame.linesize, 0, frame.height, planes, strides);
  sws_freeContext(sws);
  return image;
}

}  // namespace

bool ReadVideo(const std::string& path, const std::set<int64_t>& keep, DecodedVideo& video, std::string& error) {
  Reader r;
  int rc = avformat_open_input(&r.format, path.c_str(), nullptr, nullptr);
  if (rc < 0) return error = path + ": " + Reason(rc), false;
  rc = avformat_find_stream_info(r.format, nullptr);
  if (rc < 0) return error = "stream info: " + Reason(rc), false;
  const int index = av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return error = "no video stream", false;
  const AVStream* stream = r.format->streams[index];
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!decoder) return error = "no decoder", false;
  r.codec = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(r.codec, stream->codecpar);
  rc = avcodec_open2(r.codec, decoder, nullptr);
  if (rc < 0) return error = "decoder: " + Reason(rc), false;
  video.codec = avcodec_get_name(stream->codecpar->codec_id);
  video.width = stream->codecpar->width;
  video.height = stream->codecpar->height;
  video.fps = av_q2d(stream->avg_frame_rate);

  auto drain = [&]() {
    while (avcodec_receive_frame(r.codec, r.frame) == 0) {
      // The count is still the number of the current frame here, so it must be raised after this
      // test. The caller passes a fresh DecodedVideo, as counting continues from the value it
      // holds.
      if (keep.count(video.frames)) video.kept[video.frames] = ToRgb(*r.frame);
      // Timestamps count in units of the stream's time base: 1200 units of 1/1000 make 1.2
      // seconds.
      video.seconds.push_back(static_cast<double>(r.frame->best_effort_timestamp) * av_q2d(stream->time_base));
      ++video.frames;
      av_frame_unref(r.frame);
    }
  };
  while (av_read_frame(r.format, r.packet) >= 0) {
    if (r.packet->stream_index == index) {
      rc = avcodec_send_packet(r.codec, r.packet);
      if (rc < 0) return av_packet_unref(r.packet), error = "decode: " + Reason(rc), false;
      drain();
    }
    av_packet_unref(r.packet);
  }
  // A null packet marks the end of input; without it the frames the decoder holds back would be
  // missing from the count.
  avcodec_send_packet(r.codec, nullptr);
  drain();
  return true;
}

int ChannelDistance(uint32_t a, uint32_t b) {
  int most = 0;
  // The parts are made signed before subtracting, so a negative difference cannot wrap. 0xC04020
  // against 0xBD4226 differs by 3, 2 and 6, giving 6.
  for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return most;
}

}  // namespace virmal::videotest
