/*
 * Keeps the fixed table of tab captions and page factories; a page is built only when a caller
 * invokes its entry's make.
 */
#include "app/page_table.h"

#include "app/finger_page.h"
#include "app/info_page.h"
#include "app/lookup_page.h"
#include "app/ping_page.h"
#include "app/services_page.h"
#include "app/trace_page.h"

namespace {

template <class P>
Page* make(PageHost& host) {
  // No parent is passed, so the caller takes the new page over.
  return new P(host);
}

constexpr PageEntry kPages[] = {
    {"Services", make<ServicesPage>},  {"Info", make<InfoPage>}, {"Finger", make<FingerPage>},
    {"Name Lookup", make<LookupPage>}, {"Ping", make<PingPage>}, {"Trace", make<TracePage>},
};

}  // namespace

std::span<const PageEntry> windowPages() { return kPages; }
