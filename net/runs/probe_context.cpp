/*
 * Records a failed run's error in the shared state, then appends its text after CrLf.
 */
#include "net/runs/probe_context.h"

#include <string>

#include "net/error_texts.h"

namespace net {

void reportRunError(ProbeContext& run, int32_t error) {
  run.state.LastError = error;
  run.out.append(run.state.CrLf + std::string(errorText(error)));
}

}  // namespace net
