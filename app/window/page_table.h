// The pages of the tab control, in their tab order. A new page is a file
// pair of its own and one line in page_table.cpp.
#pragma once

#include <span>

class Page;
class PageHost;

struct PageEntry {
  const char* caption;
  Page* (*make)(PageHost& host);
};

std::span<const PageEntry> windowPages();
