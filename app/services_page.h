#pragma once

#include <cstdint>
#include <string>

#include "app/page.h"

class QTableWidget;

class ServicesPage : public Page {
  Q_OBJECT
 public:
  explicit ServicesPage(Mainfrm& main, QWidget* parent = nullptr);

  void GoServicesClick();
  void ClearServicesClick();
  void getservices();
  void FillGrid(int32_t serv, const std::string& sname, const std::string& pname,
                const std::string& aname);

 private:
  // One lookup and its wait; false when the lookup could not be started.
  bool lookUp(const char* proto, uint32_t completion);
  void setRowCount(int rows);
  void setHeadingFixed(bool fixed);
  void setClearCaption(const char* caption);

  QTableWidget* grid_ = nullptr;
  // The reply area outlives every lookup made into it, so that a completion
  // arriving after its wait gave up still writes valid memory.
  alignas(alignof(void*)) char reply_[1024] = {};
  std::string name_, proto_, alias_;
};
