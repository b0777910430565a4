#pragma once
// The camera as the feature parts of a camera object reach it: the id the
// control core knows it by, its type and open state as the object keeps
// them, and the control core of the object's owner. It sends the camera's
// operate commands and reads and writes its control register. The object
// owns it and every part it hands it to; the values it reads stay the
// object's.
//
// Threads: whichever runs the part; the values are read as the object
// writes them (its type and open state change only while no part runs).
#include "ControlCore.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace ucx {

// A value of 2 bits in field `field` of the control register.
constexpr uint8_t ControlField(int field, uint8_t value) { return uint8_t((value & 3u) << (2 * field)); }

class CoreLink {
public:
    // The owner's control core; null while the object has no owner.
    using CoreOf = std::function<const ControlCore*()>;

    CoreLink(const uint32_t& guidLo, const uint32_t& guidHi, const uint32_t& type, const uint8_t& opened, CoreOf core)
        : guidLo_(guidLo), guidHi_(guidHi), type_(type), opened_(opened), core_(std::move(core)) {}
    CoreLink(const CoreLink&) = delete;
    CoreLink& operator=(const CoreLink&) = delete;

    uint32_t lo() const { return guidLo_; }
    uint32_t hi() const { return guidHi_; }
    int32_t type() const { return int32_t(type_); }
    bool opened() const { return opened_ != 0; }
    const ControlCore* core() const { return core_ ? core_() : nullptr; }

    // An operate command of `size` command bytes: 0 when the camera
    // answered with the echo of the first byte and status 0, else 1.
    int32_t Command(const uint8_t* bytes, size_t size, uint8_t* answer, uint32_t timeoutMs = 1000) const;
    // The camera control register: four 2-bit fields, field 0 trigger out,
    // 1 scanner, 2 cooler; 1 off, 2 on, and a written 0 keeps the field.
    bool ReadControl(uint8_t* value) const;
    bool WriteControl(uint8_t value) const;

private:
    const uint32_t& guidLo_;
    const uint32_t& guidHi_;
    const uint32_t& type_;
    const uint8_t& opened_;
    CoreOf core_;
};

} // namespace ucx
