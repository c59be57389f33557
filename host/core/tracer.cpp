// The tracer: off until TracerOn, then every line written goes to the sink the
// desktop gave it.
#include "host/core/tracer.h"

namespace host {

void Tracer::TracerOn() {
    bool wasOn = on_;
    on_ = true;
    if (!wasOn && onSwitched_) onSwitched_();
}

bool Tracer::TracerWrite(const std::string& line) {
    if (!on_) return false;
    if (sink_) sink_(line);
    return true;
}

}  // namespace host
