#pragma once

#include "device/QuarloDevice.h"
#include "platform/Exception.h"

#include <functional>
#include <string>

// What a call throws, as the device dialog's banner would show it; a time-out is marked so the
// tests tell it from the other failures. Empty when the call throws nothing.
inline std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Quarlo::ExceptionTimeout& e) {
        return "timeout: " + e.Message().toStdString();
    } catch (const Exception& e) {
        return e.Message().toStdString();
    }
    return "";
}
