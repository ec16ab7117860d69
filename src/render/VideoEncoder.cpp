#include "render/VideoEncoder.h"

#include "view/VideoFormats.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "base/ReplaceFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace virmal {
namespace {

// The encoder's settings for each of the formats (view/VideoFormats.h), in their order.
struct Container {
  const char* extension;
  const char* format;   // the muxer
  const char* encoder;  // Debian's FFmpeg carries both
  // Constant quality: flat cells stay within a few levels of their colour.
  const char* options[6][2];  // ends at a null key
};

constexpr Container kContainers[] = {
    {".mp4", "mp4", "libx264", {{"preset", "veryfast"}, {"crf", "23"}}},
    // Realtime VP9 keeps pace with the ticks; b=0 makes crf the only target.
    {".webm", "webm", "libvpx-vp9", {{"deadline", "realtime"}, {"cpu-used", "8"}, {"row-mt", "1"}, {"crf", "26"}, {"b", "0"}}},
};

constexpr bool InTheFormatsOrder() {
  if (std::size(kContainers) != std::size(kVideoFormats)) return false;
  for (std::size_t i = 0; i < std::size(kContainers); ++i) {
    if (std::string_view(kContainers[i].extension) != kVideoFormats[i].extension) return false;
  }
  return true;
}
static_assert(InTheFormatsOrder());

// By the extension, not by the format's address: the module's copy of the
// list is not the program's.
const Container* ContainerOf(const std::string& path) {
  const VideoFormat* format = VideoFormatOf(path);
  if (!format) return nullptr;
  for (const Container& c : kContainers) {
    if (std::string_view(c.extension) == format->extension) return &c;
  }
  return nullptr;
}

std::string Reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The reason of a file helper's "PATH: reason".
std::string Cause(const std::string& why, const std::string& path) {
  return why.compare(0, path.size() + 2, path + ": ") == 0 ? why.substr(path.size() + 2) : why;
}

int32_t Even(int32_t side) { return std::max(side, 2) & ~1; }

}  // namespace

struct VideoEncoder::State {
  std::string path;
  // The muxer writes under a temporary name, which takes the path's only
  // once the video is finished: a failed recording leaves the earlier one.
  base::FileReplacement file;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* source = nullptr;  // wraps the picture being added
  AVPacket* packet = nullptr;
  int32_t sourceW = 0, sourceH = 0;  // the scaler's input
  int32_t threads = 1;
  int64_t frames = 0;
  int64_t lastPts = -1;
  bool headerWritten = false;
  bool failed = false;

  ~State() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_frame_free(&source);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  bool Fail(const std::string& what, int code, std::string& error) {
    failed = true;
    error = path + ": " + what + (code < 0 ? ": " + Reason(code) : std::string());
    return false;
  }

  // From the picture's 32-bit RGB to the codec's planes, sharing the rows among the threads:
  // on one thread this is as dear as the encoding of a frame (BM_RecordMp4).
  SwsContext* MakeScaler(int32_t w, int32_t h) const {
    SwsContext* c = sws_alloc_context();
    if (!c) return nullptr;
    av_opt_set_int(c, "srcw", w, 0);
    av_opt_set_int(c, "srch", h, 0);
    av_opt_set_int(c, "src_format", AV_PIX_FMT_RGB32, 0);
    av_opt_set_int(c, "dstw", codec->width, 0);
    av_opt_set_int(c, "dsth", codec->height, 0);
    av_opt_set_int(c, "dst_format", codec->pix_fmt, 0);
    av_opt_set_int(c, "sws_flags", SWS_AREA | SWS_ACCURATE_RND, 0);
    av_opt_set_int(c, "threads", threads, 0);
    if (sws_init_context(c, nullptr, nullptr) < 0) {
      sws_freeContext(c);
      return nullptr;
    }
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(c, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return c;
  }

  // Hands every packet the codec has ready to the file; `frameIn` null drains it.
  bool Encode(const AVFrame* frameIn, std::string& error) {
    int rc = avcodec_send_frame(codec, frameIn);
    if (rc < 0) return Fail("cannot encode a frame", rc, error);
    for (;;) {
      rc = avcodec_receive_packet(codec, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
      if (rc < 0) return Fail("cannot encode a frame", rc, error);
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      rc = av_interleaved_write_frame(format, packet);
      if (rc < 0) return Fail("cannot write", rc, error);
    }
    if (format->pb->error < 0) return Fail("cannot write", format->pb->error, error);
    return true;
  }
};

VideoEncoder::VideoEncoder() = default;

VideoEncoder::~VideoEncoder() {
  std::string ignored;
  if (state_) Close(ignored);
}

bool VideoEncoder::KnowsExtension(const std::string& path) { return ContainerOf(path) != nullptr; }

bool VideoEncoder::Open(const std::string& path, const VideoSettings& settings, std::string& error) {
  if (state_) {
    error = path + ": a video is already being written to " + state_->path;
    return false;
  }
  const Container* container = ContainerOf(path);
  if (!container) {
    error = path + ": a video's name must end in .mp4 (H.264) or .webm (VP9)";
    return false;
  }
  if (!(settings.fps > 0 && settings.fps <= 1000)) {
    error = path + ": the frame rate must be above 0 and at most 1000";
    return false;
  }
  // The libraries' own remarks would mix into the run's output; failures come back here.
  av_log_set_level(AV_LOG_ERROR);
  auto s = std::make_unique<State>();
  s->path = path;
  const AVCodec* encoder = avcodec_find_encoder_by_name(container->encoder);
  if (!encoder) return s->Fail(std::string("this FFmpeg has no ") + container->encoder + " encoder", 0, error);
  int rc = avformat_alloc_output_context2(&s->format, nullptr, container->format, path.c_str());
  if (rc < 0) return s->Fail("cannot make the container", rc, error);
  s->stream = avformat_new_stream(s->format, nullptr);
  s->codec = avcodec_alloc_context3(encoder);
  s->frame = av_frame_alloc();
  s->source = av_frame_alloc();
  s->packet = av_packet_alloc();
  if (!s->stream || !s->codec || !s->frame || !s->source || !s->packet) return s->Fail("out of memory", 0, error);

  const AVRational rate = av_d2q(settings.fps, 100000);
  AVCodecContext* c = s->codec;
  c->width = Even(settings.width);
  c->height = Even(settings.height);
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = settings.timed ? AVRational{1, 1000} : av_inv_q(rate);
  c->framerate = rate;
  s->threads = std::max(settings.threads, 1);
  c->thread_count = s->threads;
  // The picture's sRGB colours, said so in the file so that players convert them back alike.
  c->colorspace = AVCOL_SPC_BT709;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_IEC61966_2_1;
  c->color_range = AVCOL_RANGE_MPEG;
  if (s->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  for (const auto& option : container->options) {
    if (option[0]) av_dict_set(&options, option[0], option[1], 0);
  }
  rc = avcodec_open2(c, encoder, &options);
  av_dict_free(&options);
  if (rc < 0) return s->Fail(std::string("cannot start the ") + container->encoder + " encoder", rc, error);
  rc = avcodec_parameters_from_context(s->stream->codecpar, c);
  if (rc < 0) return s->Fail("cannot describe the stream", rc, error);
  s->stream->time_base = c->time_base;
  s->stream->avg_frame_rate = rate;

  s->frame->format = c->pix_fmt;
  s->frame->width = c->width;
  s->frame->height = c->height;
  rc = av_frame_get_buffer(s->frame, 0);
  if (rc < 0) return s->Fail("out of memory", rc, error);

  std::string why;
  if (!s->file.Open(path, why)) return s->Fail("cannot create the file: " + Cause(why, path), 0, error);
  rc = avio_open(&s->format->pb, s->file.WritingPath().c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) return s->Fail("cannot create the file", rc, error);
  rc = avformat_write_header(s->format, nullptr);
  // A video that could not start leaves no file behind (the State's end removes it).
  if (rc < 0) return s->Fail("cannot write", rc, error);
  s->headerWritten = true;
  state_ = std::move(s);
  return true;
}

bool VideoEncoder::AddFrame(const QImage& picture, std::string& error) {
  return AddFrameAt(picture, state_ ? state_->frames : 0, error);
}

bool VideoEncoder::AddFrameAt(const QImage& picture, int64_t moment, std::string& error) {
  if (!state_ || state_->failed) {
    error = state_ ? state_->path + ": the video failed earlier" : "no video is open";
    return false;
  }
  State& s = *state_;
  if (picture.isNull()) return s.Fail("an empty picture", 0, error);
  // 32-bit RGB is what the renderer draws; anything else is converted once here.
  const QImage rgb = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                         ? picture
                         : picture.convertToFormat(QImage::Format_RGB32);
  if (!s.scaler || s.sourceW != rgb.width() || s.sourceH != rgb.height()) {
    sws_freeContext(s.scaler);
    s.scaler = s.MakeScaler(rgb.width(), rgb.height());
    s.sourceW = rgb.width();
    s.sourceH = rgb.height();
  }
  if (!s.scaler) return s.Fail("cannot scale the picture", 0, error);
  int rc = av_frame_make_writable(s.frame);
  if (rc < 0) return s.Fail("out of memory", rc, error);
  // The picture's pixels, borrowed for the conversion.
  s.source->format = AV_PIX_FMT_RGB32;
  s.source->width = rgb.width();
  s.source->height = rgb.height();
  s.source->data[0] = const_cast<uint8_t*>(rgb.constBits());
  s.source->linesize[0] = static_cast<int>(rgb.bytesPerLine());
  rc = sws_scale_frame(s.scaler, s.frame, s.source);
  s.source->data[0] = nullptr;
  if (rc < 0) return s.Fail("cannot scale the picture", rc, error);
  // Timed, the moment is in milliseconds; else the frame's number counts frames.
  s.frame->pts = std::max(moment, s.lastPts + 1);
  if (!s.Encode(s.frame, error)) return false;
  s.lastPts = s.frame->pts;
  ++s.frames;
  return true;
}

bool VideoEncoder::Close(std::string& error) {
  if (!state_) return true;
  std::unique_ptr<State> s = std::move(state_);
  bool ok = !s->failed;
  if (!ok) error = s->path + ": the video failed earlier";
  if (ok && s->headerWritten) ok = s->Encode(nullptr, error);
  if (ok && s->headerWritten) {
    const int rc = av_write_trailer(s->format);
    if (rc < 0) ok = s->Fail("cannot write", rc, error);
  }
  // Closing flushes the last bytes: a full disk shows up here.
  const int rc = avio_closep(&s->format->pb);
  if (ok && rc < 0) ok = s->Fail("cannot write", rc, error);
  std::string why;
  if (ok && !s->file.Commit(why)) ok = s->Fail("cannot write: " + Cause(why, s->path), 0, error);
  return ok;
}

bool VideoEncoder::IsOpen() const { return state_ != nullptr; }
int32_t VideoEncoder::Width() const { return state_ ? state_->codec->width : 0; }
int32_t VideoEncoder::Height() const { return state_ ? state_->codec->height : 0; }
int64_t VideoEncoder::FramesAdded() const { return state_ ? state_->frames : 0; }
const std::string& VideoEncoder::Path() const {
  static const std::string none;
  return state_ ? state_->path : none;
}

}  // namespace virmal
