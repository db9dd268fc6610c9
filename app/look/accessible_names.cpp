/*
 * Gives the window's fields their spoken names from a fixed table, after indexing the window's
 * named widgets once. Each row is resolved through that index, and the name comes from the label's
 * caption or, without a label, from the row. Rows whose widgets are missing are skipped.
 */
#include "app/look/accessible_names.h"

#include <QHash>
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
  while (!caption.isEmpty() &&
         (caption.back() == QLatin1Char(' ') || caption.back() == QLatin1Char(':')))
    caption.chop(1);
  return caption;
}

}  // namespace

void nameFieldsForScreenReaders(QWidget* window) {
  // One walk over the window's widgets, rather than one per name: the
  // window has some three hundred, most of them the parts of its controls.
  QHash<QString, QWidget*> byName;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    const QString name = w->objectName();
    // The first widget found under a name wins; insert() alone would replace it with a later one.
    if (!name.isEmpty() && !byName.contains(name)) byName.insert(name, w);
  }
  for (const NamedField& n : kNamedFields) {
    QWidget* field = byName.value(QString::fromLatin1(n.field));
    if (!field) continue;
    if (!n.label) {
      field->setAccessibleName(QString::fromLatin1(n.nameWithoutLabel));
      continue;
    }
    // The cast gives null both for a name missing from the index and for a widget that is not a
    // QLabel, so either one skips the row.
    auto* label = qobject_cast<QLabel*>(byName.value(QString::fromLatin1(n.label)));
    if (!label) continue;
    label->setBuddy(field);
    field->setAccessibleName(spokenName(label->text()));
  }
}
