/*
 * Decides whether a lookup's result fits the caller's area when the reply is made, and copies it
 * there later. Each factory returns a reply holding either one record or only an error, and
 * writeInto writes whichever record is set. For the texts that check is the only one, so writeInto
 * must be given an area at least as large as the buflen the factory saw.
 */
#include "platform/wire/lookup_reply.h"

#include <cstring>
#include <utility>

#include "platform/types.h"

namespace platform {

LookupReply LookupReply::forHost(const HostData& host, int32_t buflen) {
  // A negative buflen is tested first, because the cast to size_t would turn it into a huge limit.
  if (buflen < 0 || packedSize(host) > static_cast<size_t>(buflen)) return failed(wsa::ENOBUFS_);
  LookupReply r;
  r.host_ = host;
  return r;
}

LookupReply LookupReply::forService(const ServData& serv, int32_t buflen) {
  if (buflen < 0 || packedSize(serv) > static_cast<size_t>(buflen)) return failed(wsa::ENOBUFS_);
  LookupReply r;
  r.serv_ = serv;
  return r;
}

LookupReply LookupReply::forAddrInfo(const AddrInfoData& info, int32_t buflen) {
  AddrInfoData fitting = fittingAddrInfo(info, buflen);
  if (buflen < 0 || packedSize(fitting) > static_cast<size_t>(buflen)) return failed(wsa::ENOBUFS_);
  LookupReply r;
  r.addrInfo_ = std::move(fitting);
  return r;
}

LookupReply LookupReply::forTexts(const std::vector<std::string>& texts, int32_t buflen) {
  // The 1 is for the closing empty string: "ab" and "c" need 1 + 3 + 2 = 6 bytes.
  size_t need = 1;
  for (const std::string& t : texts) need += t.size() + 1;
  if (buflen < 0 || need > static_cast<size_t>(buflen)) return failed(wsa::ENOBUFS_);
  LookupReply r;
  r.texts_ = texts;
  return r;
}

LookupReply LookupReply::failed(int32_t error) {
  LookupReply r;
  r.error_ = error;
  return r;
}

uint32_t LookupReply::lParam(int32_t buflen) const {
  // Error 10055 (0x2747) with 1024 bytes gives 0x27470400.
  return (static_cast<uint32_t>(error_ & 0xFFFF) << 16) | (static_cast<uint32_t>(buflen) & 0xFFFF);
}

void LookupReply::writeInto(char* buf, int32_t buflen) const {
  if (error_ != 0) return;
  if (host_) packHostEnt(*host_, buf, buflen);
  if (serv_) packServEnt(*serv_, buf, buflen);
  if (addrInfo_) packAddrInfo(*addrInfo_, buf, buflen);
  if (texts_ && buf != nullptr) {
    // forTexts made sure that they fit.
    size_t at = 0;
    for (const std::string& t : *texts_) {
      std::memcpy(buf + at, t.data(), t.size());
      at += t.size();
      buf[at++] = '\0';
    }
    buf[at] = '\0';
  }
}

}  // namespace platform
