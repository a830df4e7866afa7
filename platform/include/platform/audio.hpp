#pragma once
// Audio input (AVFAudio AVAudioEngine) as the system code sees it: an engine whose input node
// carries a tap that receives the microphone's buffers on an audio thread.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::audio {

// AVAudioFormat: samples per second and channels.
struct Format {
  double sample_rate = 0;
  std::uint32_t channel_count = 0;
};

// AVAudioPCMBuffer: frames of 32-bit float samples, channels interleaved.
struct PcmBuffer {
  Format format;
  std::uint32_t frame_length = 0;
  std::vector<float> samples;
};

// The tap's block; called on an audio thread of the system with each buffer.
using TapBlock = std::function<void(const PcmBuffer&)>;

// NSError as far as the audio code reads it.
struct Error {
  std::string localized_description;
};

struct EngineState;  // the backend's engine

// AVAudioInputNode of an engine.
class InputNode {
 public:
  // outputFormatForBus:
  Format output_format(std::uint32_t bus) const;
  // installTapOnBus:bufferSize:format:block:
  void install_tap(std::uint32_t bus, std::uint32_t buffer_size, Format format, TapBlock block);
  // removeTapOnBus:
  void remove_tap(std::uint32_t bus);

 private:
  friend class Engine;
  explicit InputNode(std::shared_ptr<EngineState> engine) : engine_(std::move(engine)) {}
  std::shared_ptr<EngineState> engine_;
};

// AVAudioEngine; copies share one retained engine, released with the last copy.
class Engine {
 public:
  // [[AVAudioEngine alloc] init]
  static Engine create();

  // inputNode
  InputNode input_node() const;
  // prepare
  void prepare();
  // startAndReturnError:
  [[nodiscard]] std::expected<void, Error> start();
  // stop
  void stop();

 private:
  explicit Engine(std::shared_ptr<EngineState> state) : state_(std::move(state)) {}
  std::shared_ptr<EngineState> state_;
};

}  // namespace platform::audio
