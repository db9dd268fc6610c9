#include "platform/linux/lookups/lookups.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/lookups/nss_lookup.h"
#include "platform/linux/lookups/txt_lookup.h"
#include "platform/linux/system_calls.h"
#include "platform/linux/wsa_error.h"
#include "platform/wire/host_record.h"
#include "platform/wire/lookup_reply.h"
#include "platform/wire/message_queue.h"

namespace platform {
namespace {

constexpr int kMostWorkers = 8;
// Workers still inside a resolver call whose lookup was cancelled. They no
// longer count against kMostWorkers, so that a fresh lookup never waits
// behind them; each ends by itself when the resolver gives up (its time-out
// times its attempts, a minute at most as resolv.conf allows by default) and
// then serves or lingers like any other worker. The bound keeps a flood of
// cancels on a silent server from making a thread per cancel: past it, new
// lookups queue for the next worker as before.
constexpr int kMostAbandoned = 32;
constexpr size_t kMostQueued = 256;
// An idle worker waits this long for more work before it ends.
constexpr std::chrono::seconds kIdleLinger{30};

enum class Asked { HostByName, HostByAddr, HostByAddr6, AddrInfo, Txt };

struct Request {
  HANDLE task = 0;
  HWND hwnd = 0;
  uint32_t msg = 0;
  char* buf = nullptr;
  int32_t buflen = 0;
  Asked asked = Asked::HostByName;
  std::string name;
  std::array<uint8_t, 16> addr{};  // the first 4 bytes for an IPv4 address
  bool cancelled = false;
  bool running = false;    // a worker is inside the resolver for it
  bool abandoned = false;  // cancelled while running: counted in Core::abandoned
};

}  // namespace

struct LinuxLookups::Core : std::enable_shared_from_this<LinuxLookups::Core> {
  std::mutex mutex;
  std::condition_variable wake;
  MessageQueue queue;
  std::deque<std::shared_ptr<Request>> pending;
  std::map<HANDLE, std::shared_ptr<Request>> live;  // started, not yet taken or cancelled
  HANDLE nextTask = 1;
  int workers = 0;
  int idle = 0;
  int abandoned = 0;  // workers busy with a cancelled request
  bool stopping = false;

  bool staffLocked();

  HANDLE newTask() {
    HANDLE t = nextTask++;
    if (nextTask == 0) nextTask = 1;
    return t;
  }

  // Posts under `mutex`, so that a cancel either comes first and nothing is
  // posted, or comes after and finds the message to drop.
  void postLocked(const std::shared_ptr<Request>& r, const LookupReply& reply) {
    const intptr_t lParam = static_cast<intptr_t>(reply.lParam(r->buflen));
    queue.post(r->hwnd, r->msg, r->task, lParam, [this, r, reply] {
      std::lock_guard lock(mutex);
      if (r->cancelled) return;
      live.erase(r->task);
      reply.writeInto(r->buf, r->buflen);
    });
  }
};

namespace {

// What the resolver answers to a request; runs without the lock.
LookupReply resolve(const Request& r) {
  if (r.asked == Asked::Txt) {
    std::vector<std::string> texts;
    const int32_t err = lookupTxt(r.name.c_str(), &texts);
    return err == 0 ? LookupReply::forTexts(texts, r.buflen) : LookupReply::failed(err);
  }
  if (r.asked == Asked::AddrInfo) {
    AddrInfoData info;
    const int32_t err = lookupAddrInfo(r.name.c_str(), &info);
    return err == 0 ? LookupReply::forAddrInfo(info, r.buflen) : LookupReply::failed(err);
  }
  HostData host;
  int32_t err = 0;
  if (r.asked == Asked::HostByName) {
    err = lookupHostByName(r.name.c_str(), &host);
  } else if (r.asked == Asked::HostByAddr6) {
    err = lookupHostByAddr6(r.addr, &host);
  } else {
    Ipv4 v4{};
    std::memcpy(v4.data(), r.addr.data(), 4);
    err = lookupHostByAddr(v4, &host);
  }
  return err == 0 ? LookupReply::forHost(host, r.buflen) : LookupReply::failed(err);
}

void runWorker(std::shared_ptr<LinuxLookups::Core> core) {
  std::unique_lock lock(core->mutex);
  for (;;) {
    ++core->idle;
    const bool got = core->wake.wait_for(lock, kIdleLinger,
                                         [&] { return core->stopping || !core->pending.empty(); });
    --core->idle;
    if (!got || core->stopping) break;
    auto r = core->pending.front();
    core->pending.pop_front();
    if (r->cancelled) continue;
    r->running = true;
    lock.unlock();
    const LookupReply reply = resolve(*r);
    lock.lock();
    r->running = false;
    if (r->abandoned)
      --core->abandoned;
    else if (!r->cancelled && !core->stopping)
      core->postLocked(r, reply);
  }
  --core->workers;
}

}  // namespace

// Starts a worker when queued work outnumbers the idle workers and the
// workers that serve live lookups are fewer than the limit. An idle worker
// counts as idle until it wakes, so two requests asked together (a name's
// host record and its addresses) find one idle worker for both unless the
// queue is counted too. Caller holds `mutex`; false when a worker was
// wanted and none could be made.
bool LinuxLookups::Core::staffLocked() {
  if (pending.size() <= static_cast<size_t>(idle)) return true;
  if (workers - abandoned >= kMostWorkers || workers >= kMostWorkers + kMostAbandoned) return true;
  std::thread worker;
  if (sys().startThread(&worker, [core = shared_from_this()] { runWorker(core); }) != 0)
    return false;
  worker.detach();
  ++workers;
  return true;
}

LinuxLookups::LinuxLookups() : core_(std::make_shared<Core>()) {}

LinuxLookups::~LinuxLookups() {
  std::lock_guard lock(core_->mutex);
  core_->stopping = true;
  for (auto& [task, r] : core_->live) r->cancelled = true;
  core_->wake.notify_all();
}

static HANDLE refuse(int32_t error) {
  setLastWsaError(error);
  return 0;
}

static bool usableArea(const char* buf, int32_t buflen) {
  return buf != nullptr && buflen > 0 && reinterpret_cast<uintptr_t>(buf) % alignof(char*) == 0;
}

static HANDLE submit(const std::shared_ptr<LinuxLookups::Core>& core,
                     const std::shared_ptr<Request>& r) {
  std::lock_guard lock(core->mutex);
  if (core->pending.size() >= kMostQueued) return refuse(wsa::ENOBUFS_);
  r->task = core->newTask();
  core->live[r->task] = r;
  core->pending.push_back(r);
  if (!core->staffLocked() && core->workers == 0) {
    core->live.erase(r->task);
    core->pending.pop_back();
    return refuse(wsa::ENOBUFS_);
  }
  core->wake.notify_one();
  return r->task;
}

HANDLE LinuxLookups::WSAAsyncGetHostByName(HWND hwnd, uint32_t msg, const char* name, char* buf,
                                           int32_t buflen) {
  if (name == nullptr || !usableArea(buf, buflen)) return refuse(wsa::EFAULT_);
  auto r = std::make_shared<Request>();
  *r = Request{0, hwnd, msg, buf, buflen, Asked::HostByName, name, {}, false};
  return submit(core_, r);
}

HANDLE LinuxLookups::WSAAsyncGetHostByAddr(HWND hwnd, uint32_t msg, const char* addr, int32_t len,
                                           int32_t type, char* buf, int32_t buflen) {
  if (addr == nullptr || !usableArea(buf, buflen)) return refuse(wsa::EFAULT_);
  if (type != AF_INET_ && type != AF_INET6_) return refuse(wsa::EAFNOSUPPORT_);
  const int32_t want = type == AF_INET_ ? 4 : 16;
  if (len != want) return refuse(wsa::EFAULT_);
  auto r = std::make_shared<Request>();
  const Asked asked = type == AF_INET_ ? Asked::HostByAddr : Asked::HostByAddr6;
  *r = Request{0, hwnd, msg, buf, buflen, asked, {}, {}, false};
  std::memcpy(r->addr.data(), addr, static_cast<size_t>(want));
  return submit(core_, r);
}

HANDLE LinuxLookups::WSAAsyncGetAddrInfo(HWND hwnd, uint32_t msg, const char* name, char* buf,
                                         int32_t buflen) {
  if (name == nullptr || !usableArea(buf, buflen)) return refuse(wsa::EFAULT_);
  auto r = std::make_shared<Request>();
  *r = Request{0, hwnd, msg, buf, buflen, Asked::AddrInfo, name, {}, false};
  return submit(core_, r);
}

HANDLE LinuxLookups::WSAAsyncGetTxt(HWND hwnd, uint32_t msg, const char* name, char* buf,
                                    int32_t buflen) {
  if (name == nullptr || buf == nullptr || buflen <= 0) return refuse(wsa::EFAULT_);
  auto r = std::make_shared<Request>();
  *r = Request{0, hwnd, msg, buf, buflen, Asked::Txt, name, {}, false};
  return submit(core_, r);
}

// The services database is a local file: answered at once, and posted
// before the call returns, so the completion is there at the first peek.
HANDLE LinuxLookups::WSAAsyncGetServByPort(HWND hwnd, uint32_t msg, int32_t port, const char* proto,
                                           char* buf, int32_t buflen) {
  if (!usableArea(buf, buflen)) return refuse(wsa::EFAULT_);
  ServData serv;
  const int32_t err =
      lookupServiceByPort(static_cast<uint16_t>(port), proto && *proto ? proto : nullptr, &serv);
  const LookupReply reply =
      err == 0 ? LookupReply::forService(serv, buflen) : LookupReply::failed(err);
  auto r = std::make_shared<Request>();
  *r = Request{0, hwnd, msg, buf, buflen, Asked::HostByName, {}, {}, false};
  std::lock_guard lock(core_->mutex);
  r->task = core_->newTask();
  core_->live[r->task] = r;
  core_->postLocked(r, reply);
  return r->task;
}

int32_t LinuxLookups::WSACancelAsyncRequest(HANDLE task) {
  std::lock_guard lock(core_->mutex);
  auto it = core_->live.find(task);
  if (it == core_->live.end()) {
    setLastWsaError(wsa::EINVAL_);  // unknown, or already completed
    return SOCKET_ERROR;
  }
  Request& r = *it->second;
  r.cancelled = true;
  // Its worker stays in the resolver until that gives up; work that queued
  // behind it gets a worker of its own.
  if (r.running) {
    r.abandoned = true;
    ++core_->abandoned;
    core_->staffLocked();
  }
  core_->live.erase(it);
  core_->queue.dropTask(task);
  return 0;
}

uint32_t LinuxLookups::RegisterWindowMessageA(const char* name) {
  return core_->queue.registerName(name ? name : "");
}

int32_t LinuxLookups::PeekMessageA(MSG* msg, HWND hwnd, uint32_t lo, uint32_t hi, uint32_t remove) {
  return core_->queue.peek(msg, hwnd, lo, hi, (remove & PM_REMOVE_) != 0) ? 1 : 0;
}

void LinuxLookups::setPostNotifier(std::function<void()> notifier) {
  // Posts run under the same lock, so once this returns no call of the old
  // notifier is still under way, and its owner may go.
  std::lock_guard lock(core_->mutex);
  core_->queue.setNotifier(std::move(notifier));
}

size_t LinuxLookups::outstanding() const {
  std::lock_guard lock(core_->mutex);
  return core_->live.size();
}

}  // namespace platform
