#pragma once

// whisper.cpp is C++ behind a C interface and can throw (a damaged model makes
// it look up tokens that do not exist): every call to it goes through
// `guarded_whisper_call`, so no exception leaves the library.

#include <utility>

namespace clipmora {

// The result of `call`, or `on_exception` when the call throws.
template <class Call, class Value>
Value guarded_whisper_call(Call&& call, Value on_exception) noexcept {
  try {
    return std::forward<Call>(call)();
  } catch (...) {
    return on_exception;
  }
}

}  // namespace clipmora
