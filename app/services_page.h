#pragma once

#include <cstdint>
#include <string>

#include "app/page.h"

class ServicesPage : public Page {
  Q_OBJECT
 public:
  explicit ServicesPage(Mainfrm& main, QWidget* parent = nullptr);

  void GoServicesClick();
  void ClearServicesClick();
  void getservices();
  void FillGrid(int32_t serv, const std::string& sname, const std::string& pname,
                const std::string& aname);
};
