/*
 * Makes a watch's report name from its host, cleaned character by character, and leaves the folder
 * and time stamp to suggestedSavePath().
 */
#include "app/watch/watch_file_name.h"

#include "app/widgets/save_file.h"

QString fileNamePart(const QString& host) {
  static const QString disliked = QStringLiteral("[]:%/\\*?\"<>|");
  QString part;
  for (const QChar c : host) {
    // "fe80::1%eth0" becomes "fe80-1-eth0", and "[::1]" just "1".
    const bool bad = disliked.contains(c) || c.isSpace() || c.category() == QChar::Other_Control;
    if (!bad)
      part += c;
    else if (!part.isEmpty() && !part.endsWith('-'))
      part += '-';
  }
  while (part.endsWith('-')) part.chop(1);
  // A name of dots alone would read as a folder.
  if (part.count('.') == part.size()) part.clear();
  return part;
}

QString suggestedWatchReportPath(const QString& host, const QDateTime& now) {
  const QString part = fileNamePart(host);
  // A host with nothing usable left gives plain "watch".
  return suggestedSavePath(part.isEmpty() ? QStringLiteral("watch") : "watch-" + part, now);
}
