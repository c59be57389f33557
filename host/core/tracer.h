// The host's tracer. Lines are handed to a sink (the desktop shows them);
// before TracerOn nothing is written.
#pragma once

#include <functional>
#include <string>

namespace host {

class Tracer {
public:
    using Sink = std::function<void(const std::string& line)>;
    void setSink(Sink s) { sink_ = std::move(s); }
    // Switches the tracer on; the on-switch hook lets a desktop show its
    // tracer window the first time.
    void TracerOn();
    bool isOn() const { return on_; }
    // Writes one line; false while the tracer is off.
    bool TracerWrite(const std::string& line);
    void setOnSwitched(std::function<void()> f) { onSwitched_ = std::move(f); }

private:
    bool on_ = false;
    Sink sink_;
    std::function<void()> onSwitched_;
};

}  // namespace host
