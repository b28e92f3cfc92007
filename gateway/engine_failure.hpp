// SPDX-License-Identifier: BSD-3-Clause
// The message a module gives the host when the engine throws, one mapping
// for every gateway: a stop the user asked for, memory that ran out, or
// anything else (an internal error). Call it only inside a catch (...)
// block: it rethrows the exception in flight to tell its kind.
#pragma once

#include <new>
#include <stdexcept>

#include "interrupt_poll.hpp"
#include "messages.hpp"
#include "parallel.hpp"

namespace gateway {

inline const Message* engine_failure(const Message& interrupted, const Message& out_of_memory,
                                     const Message& internal) noexcept {
    try {
        throw;
    } catch (const tessmere::Cancelled&) {
        host_interrupt_clear();
        return &interrupted;
    } catch (const std::bad_alloc&) {
        return &out_of_memory;
    } catch (const std::length_error&) {
        return &out_of_memory;
    } catch (...) {
        return &internal;
    }
}

}  // namespace gateway
