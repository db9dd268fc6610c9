/*
 * Turns the result of a lookup into either a record or an error number. The factories measure the
 * packed record against the caller's length first, so a record that is too big is stored as an
 * error instead. writeInto then packs what was kept, so it should get the buflen that the factory
 * measured with.
 */
#include "platform/wire/lookup_reply.h"

#include <utility>

#include "platform/types.h"

namespace platform {

LookupReply LookupReply::forHost(const HostData& host, int32_t buflen) {
  // The sign is tested before the cast, which would turn -1 into a huge size that everything fits.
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

LookupReply LookupReply::failed(int32_t error) {
  LookupReply r;
  r.error_ = error;
  return r;
}

uint32_t LookupReply::lParam(int32_t buflen) const {
  // The masks keep the halves apart: error 10055 with length 1024 gives 0x27470400.
  return (static_cast<uint32_t>(error_ & 0xFFFF) << 16) | (static_cast<uint32_t>(buflen) & 0xFFFF);
}

void LookupReply::writeInto(char* buf, int32_t buflen) const {
  if (error_ != 0) return;
  if (host_) packHostEnt(*host_, buf, buflen);
  if (serv_) packServEnt(*serv_, buf, buflen);
  if (addrInfo_) packAddrInfo(*addrInfo_, buf, buflen);
}

}  // namespace platform
