#pragma once

#include <QElapsedTimer>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/window/page.h"
#include "net/runs/services_scan.h"

class QLabel;
class QRadioButton;
class QTableWidget;

class ServicesPage : public Page, private net::ScanOutput {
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
  // net::ScanOutput: the options, the label, the grid and the caption.
  net::ScanProtocols protocols() override;
  void started() override;
  void lookedUp(int32_t port, const net::FoundService* found) override;
  void showProgress() override;
  void ended() override;

  using GridRow = std::array<QString, 4>;
  // Appends rows below the current one, which becomes the last of them.
  void addRows(std::span<const GridRow> rows);
  // During a scan: the label and the grid take up what the scan found at
  // most once per frame, and at its end (showScan).
  void showScanOncePerFrame();
  void showScan();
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
  net::ServicesScan scan_;
  // What the scan found that the label and the grid do not show yet.
  std::optional<int32_t> unshownPort_;
  std::vector<GridRow> unshownRows_;
  QElapsedTimer sinceShown_;
};
