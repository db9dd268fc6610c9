#include "app/window/page_table.h"

#include "app/pages/finger_page.h"
#include "app/pages/info_page.h"
#include "app/pages/lookup_page.h"
#include "app/pages/ping_page.h"
#include "app/pages/services_page.h"
#include "app/pages/trace_page.h"

namespace {

template <class P>
Page* make(PageHost& host) {
  return new P(host);
}

constexpr PageEntry kPages[] = {
    {"Services", make<ServicesPage>},  {"Info", make<InfoPage>}, {"Finger", make<FingerPage>},
    {"Name Lookup", make<LookupPage>}, {"Ping", make<PingPage>}, {"Trace", make<TracePage>},
};

}  // namespace

std::span<const PageEntry> windowPages() { return kPages; }
