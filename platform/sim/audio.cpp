// The sim desktop's audio engine: its input node has the scene's microphone format, and a started
// engine hands one buffer of silence to the tap on an audio thread.
#include "platform/clock.hpp"
#include "sim/world.hpp"

namespace platform::audio {

struct EngineState {
  Format input;
  bool starts = true;
  std::string error;
  struct Tap {
    std::uint32_t bus = 0;
    std::uint32_t buffer_size = 0;
    Format format;
    TapBlock block;
  };
  std::optional<Tap> tap;
  bool running = false;
};

Engine Engine::create() {
  auto l = sim::locked();
  const auto& speech = l.scene().speech;
  auto state = std::make_shared<EngineState>();
  state->input = speech.input;
  state->starts = speech.engine_starts;
  state->error = speech.engine_error;
  return Engine(std::move(state));
}

InputNode Engine::input_node() const {
  return InputNode(state_);
}

Format InputNode::output_format(std::uint32_t bus) const {
  auto l = sim::locked();
  return bus == 0 ? engine_->input : Format{};
}

void InputNode::install_tap(std::uint32_t bus, std::uint32_t buffer_size, Format format,
                            TapBlock block) {
  auto l = sim::locked();
  sim::log_speech(l.world, {{"type", "install_tap"},
                            {"bus", bus},
                            {"buffer_size", buffer_size},
                            {"sample_rate", format.sample_rate},
                            {"channels", format.channel_count}});
  engine_->tap = EngineState::Tap{bus, buffer_size, format, std::move(block)};
}

void InputNode::remove_tap(std::uint32_t bus) {
  auto l = sim::locked();
  sim::log_speech(l.world, {{"type", "remove_tap"}, {"bus", bus}});
  if (engine_->tap && engine_->tap->bus == bus) engine_->tap.reset();
}

void Engine::prepare() {
  auto l = sim::locked();
  sim::log_speech(l.world, {{"type", "prepare"}});
}

std::expected<void, Error> Engine::start() {
  {
    auto l = sim::locked();
    sim::log_speech(l.world, {{"type", "start"}, {"ok", state_->starts}});
    if (!state_->starts) return std::unexpected(Error{state_->error});
    state_->running = true;
  }
  (void)clock::start_thread([state = state_] {
    TapBlock block;
    PcmBuffer buffer;
    {
      auto l = sim::locked();
      if (!state->running || !state->tap) return;
      block = state->tap->block;
      const auto& tap = *state->tap;
      buffer =
          PcmBuffer{tap.format, tap.buffer_size,
                    std::vector<float>(std::size_t{tap.buffer_size} * tap.format.channel_count)};
    }
    block(buffer);
  });
  return {};
}

void Engine::stop() {
  auto l = sim::locked();
  sim::log_speech(l.world, {{"type", "stop"}});
  state_->running = false;
}

}  // namespace platform::audio
