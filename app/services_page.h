#pragma once

#include <cstdint>
#include <string>

#include "app/page.h"

class QLabel;
class QRadioButton;
class QTableWidget;

class ServicesPage : public Page {
  Q_OBJECT
 public:
  explicit ServicesPage(PageHost& host, QWidget* parent = nullptr);

  void GoServicesClick();
  void ClearServicesClick();
  void getservices();
  void FillGrid(int32_t serv, const std::string& sname, const std::string& pname,
                const std::string& aname);

  void resetChoices(double dpi) override;
  void showLocalHost(const QString& name) override;
  void joinOptions(QButtonGroup& group) override;

 private:
  // One lookup and its wait; false when the lookup could not be started.
  bool lookUp(const char* proto, uint32_t completion);
  void setRowCount(int rows);
  void setHeadingFixed(bool fixed);
  void setClearCaption(const char* caption);

  QRadioButton* tcp_;
  QRadioButton* udp_;
  QRadioButton* all_;
  QLabel* hostName_;
  QLabel* port_;
  QPushButton* clear_;
  QTableWidget* grid_;
  // The reply area outlives every lookup made into it, so that a completion
  // arriving after its wait gave up still writes valid memory.
  alignas(alignof(void*)) char reply_[1024] = {};
  std::string name_, proto_, alias_;
};
