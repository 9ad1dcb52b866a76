// The headless front end: keys come from the key script, nothing is shown.
#include "pc/host/model/front_end.h"
#include "pc/host/model/keyboard.h"
#include "pc/host/model/machine_state.h"
#include "pc/host/program/options.h"

namespace pc::host {
namespace {

class HeadlessFrontEnd : public FrontEnd {
 public:
  // When TakeScriptKey has no key left to give, the run ends here with its own exit status instead
  // of waiting for input that can't come.
  uint16_t ReadKey() override {
    uint16_t ax = 0;
    if (!TakeScriptKey(ax)) EndRun(kExitKeysExhausted, "disktwin: key script exhausted");
    return ax;
  }
};

class NoInputFrontEnd : public FrontEnd {
 public:
  // Keeps the pointer and not a copy, so the message must outlive this object, as a string literal
  // does.
  explicit NoInputFrontEnd(const char* message) : message_(message) {}
  // Returns no value, so it relies on EndRun not coming back.
  uint16_t ReadKey() override { EndRun(kExitUsage, message_); }

 private:
  const char* message_;
};

}  // namespace

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd() {
  return std::make_unique<HeadlessFrontEnd>();
}

std::unique_ptr<FrontEnd> MakeNoInputFrontEnd(const char* message) {
  return std::make_unique<NoInputFrontEnd>(message);
}

}  // namespace pc::host
