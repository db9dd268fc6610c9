// The outcome of one asynchronous lookup, decided on the worker and written
// into the caller's area on the thread that takes the completion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/wire/host_record.h"

namespace platform {

class LookupReply {
 public:
  LookupReply() = default;
  // A record that does not fit in `buflen` bytes becomes a 10055 failure.
  static LookupReply forHost(const HostData& host, int32_t buflen);
  static LookupReply forService(const ServData& serv, int32_t buflen);
  // Keeps the leading addresses that fit; 10055 when not even the name does.
  static LookupReply forAddrInfo(const AddrInfoData& info, int32_t buflen);
  // Each text record as a NUL-terminated string, then an empty one; 10055
  // when they do not all fit.
  static LookupReply forTexts(const std::vector<std::string>& texts, int32_t buflen);
  static LookupReply failed(int32_t error);

  int32_t error() const { return error_; }
  // The completion's lParam: the error in the high 16 bits, the area's
  // length in the low 16.
  uint32_t lParam(int32_t buflen) const;
  // Writes the record, and only within buflen bytes; nothing on failure.
  void writeInto(char* buf, int32_t buflen) const;

 private:
  int32_t error_ = 0;
  std::optional<HostData> host_;
  std::optional<ServData> serv_;
  std::optional<AddrInfoData> addrInfo_;
  std::optional<std::vector<std::string>> texts_;
};

}  // namespace platform
