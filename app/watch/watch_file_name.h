// The name "Save Report…" suggests for a watch's report.
#pragma once

#include <QDateTime>
#include <QString>

// The host as a part of a file name: what file names and their dialogs
// dislike (brackets, colons, '%', slashes, blanks, control characters) as
// '-', runs of them as one, none at either end.
QString fileNamePart(const QString& host);

// netsonde-watch-<host>-<yyyyMMdd-HHmmss>.txt where "Save As…" suggests
// its files.
QString suggestedWatchReportPath(const QString& host, const QDateTime& now);
