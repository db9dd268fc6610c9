#include "platform/linux/lookups/txt_lookup.h"

#include <arpa/nameser.h>
#include <netdb.h>
#include <resolv.h>

#include <array>
#include <cstring>

#include "platform/linux/wsa_error.h"
#include "platform/types.h"

namespace platform {

namespace {

// The record's character-strings, joined. A string that runs past the record
// ends the parse: such a record is malformed and gives nothing.
bool joinStrings(const unsigned char* data, size_t size, std::string* out) {
  size_t at = 0;
  while (at < size) {
    const size_t len = data[at++];
    if (len > size - at) return false;
    out->append(reinterpret_cast<const char*>(data + at), len);
    at += len;
  }
  return out->find('\0') == std::string::npos;
}

}  // namespace

int32_t lookupTxt(const char* name, std::vector<std::string>* texts) {
  // A state of its own per call: res_nquery is then safe on any thread.
  struct __res_state state {};
  if (res_ninit(&state) != 0) return wsa::TRY_AGAIN_;
  std::array<unsigned char, 4096> answer{};
  const int got =
      res_nquery(&state, name, ns_c_in, ns_t_txt, answer.data(), static_cast<int>(answer.size()));
  const int herr = state.res_h_errno;
  res_nclose(&state);
  if (got < 0) return wsaFromResolver(herr == 0 ? HOST_NOT_FOUND : herr, false);

  ns_msg message{};
  if (ns_initparse(answer.data(), got, &message) != 0) return wsa::NO_RECOVERY_;
  const int count = ns_msg_count(message, ns_s_an);
  for (int i = 0; i < count; ++i) {
    ns_rr rr{};
    if (ns_parserr(&message, ns_s_an, i, &rr) != 0) return wsa::NO_RECOVERY_;
    if (ns_rr_type(rr) != ns_t_txt || ns_rr_class(rr) != ns_c_in) continue;
    std::string text;
    if (joinStrings(ns_rr_rdata(rr), ns_rr_rdlen(rr), &text)) texts->push_back(std::move(text));
  }
  return texts->empty() ? int32_t{wsa::NO_DATA_} : 0;
}

}  // namespace platform
