/*
 * Gives the window's fields the names a screen reader speaks, by going through a fixed table of
 * object names. Each field is looked up by its name and takes its spoken name from its label's
 * caption or, where the row has no label, from the row itself. A row whose field or label is not
 * found is skipped.
 */
#include "app/accessible_names.h"

#include <QLabel>
#include <QWidget>

namespace {

struct NamedField {
  const char* label;  // nullptr: no label names the field
  const char* field;
  const char* nameWithoutLabel = nullptr;
};

constexpr NamedField kNamedFields[] = {
    {"Label8", "Grid1"},
    {"Label1", "VersionName"},
    {"Label2", "VersionNumber"},
    {"Label3", "MaxVerNumber"},
    {"Label4", "MaxSockets"},
    {"Label5", "MaxUDP"},
    {"Label6", "StatusInfo"},
    {"Label17", "FingerCmd"},
    {"Label18", "FingerText"},
    {"Label14", "Lookfor"},
    {nullptr, "Namelook", "Name Lookup"},
    {"Label15", "PingHost"},
    {"PPing", "Progress"},
    {"Label21", "TraceCmd"},
    {"Label20", "TraceText"},
};

QString spokenName(QString caption) {
  // Takes any mix of blanks and colons off the end, so "Answer: " becomes "Answer".
  while (!caption.isEmpty() &&
         (caption.back() == QLatin1Char(' ') || caption.back() == QLatin1Char(':')))
    caption.chop(1);
  return caption;
}

}  // namespace

void nameFieldsForScreenReaders(QWidget* window) {
  for (const NamedField& n : kNamedFields) {
    auto* field = window->findChild<QWidget*>(QString::fromLatin1(n.field));
    if (!field) continue;
    if (!n.label) {
      field->setAccessibleName(QString::fromLatin1(n.nameWithoutLabel));
      continue;
    }
    auto* label = window->findChild<QLabel*>(QString::fromLatin1(n.label));
    if (!label) continue;
    label->setBuddy(field);
    field->setAccessibleName(spokenName(label->text()));
  }
}
