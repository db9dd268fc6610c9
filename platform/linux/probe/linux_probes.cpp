/*
 * Opens the ICMP or socket prober for a probe kind and wraps it so that callers see only the
 * layer's family numbers. Families are translated inwards when a prober is opened or a probe sent,
 * and outwards on each answer's source.
 */
#include "platform/linux/probe/linux_probes.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/linux/probe/icmp_prober.h"
#include "platform/linux/probe/socket_prober.h"
#include "platform/types.h"

namespace platform {

namespace {

// The interface speaks the layer's family numbers (AF_INET6_ is 23, as the
// window's other calls have it); the probers below speak the kernel's.
int kernelFamily(int family) {
  if (family == AF_INET6_ || family == AF_INET6) return AF_INET6;
  if (family == AF_INET_) return AF_INET;
  // Matches no prober's family, so openProber() refuses it at once and send() leaves the refusal
  // to the inner prober's check.
  return -1;
}

int layerFamily(int family) {
  if (family == AF_INET6) return AF_INET6_;
  if (family == AF_INET) return AF_INET_;
  // Other values pass through, so an answer with no source, such as a failed send, keeps its
  // family as it was.
  return family;
}

class LayerFamilies : public Prober {
 public:
  explicit LayerFamilies(std::unique_ptr<Prober> inner) : inner_(std::move(inner)) {}

  std::vector<ProbeFd> pollFds() const override { return inner_->pollFds(); }

  int send(const ProbeRequest& request) override {
    // Works on a copy, as the caller's request is const and must keep the layer's number.
    ProbeRequest kernel = request;
    kernel.destination.family = kernelFamily(request.destination.family);
    return inner_->send(kernel);
  }

  std::vector<ProbeAnswer> readReady() override {
    std::vector<ProbeAnswer> answers = inner_->readReady();
    for (ProbeAnswer& a : answers) a.source.family = layerFamily(a.source.family);
    return answers;
  }

  void cancel(uint64_t token) override { inner_->cancel(token); }
  void cancelAll() override { inner_->cancelAll(); }
  HelperEndings helperEndings() const override { return inner_->helperEndings(); }

 private:
  std::unique_ptr<Prober> inner_;
};

}  // namespace

std::unique_ptr<Prober> LinuxProbes::openProber(ProbeKind kind, int family, int* error) {
  int ignored = 0;
  // Gives the code below a valid pointer even when the caller wants no error.
  int* err = error != nullptr ? error : &ignored;
  const int kernel = kernelFamily(family);
  if (kernel < 0) {
    *err = EAFNOSUPPORT;
    return nullptr;
  }
  std::unique_ptr<Prober> prober = kind == ProbeKind::IcmpEcho
                                       ? IcmpProber::open(kernel, err)
                                       : SocketProber::open(kind, kernel, err);
  if (!prober) return nullptr;
  return std::make_unique<LayerFamilies>(std::move(prober));
}

}  // namespace platform
