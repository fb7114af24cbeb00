#pragma once

#include <QDateTime>
#include <QString>

class cNewsDB;

// Whether an item is in the news database already: a story of the source (its SourceReference) that came
// from the item (its ExternalReference) and was first saved no earlier than the item's own time (its last
// write; invalid for an item without one, such as a mail). It keeps an item filed once when the program
// stopped between the story's save and the note in its processed list, while a file written again under
// the same name is still new.
enum class FiledStory { NotFiled, Filed, Unknown };

// Unknown when the database could not be asked (the item then waits, as for a refused story). reference,
// when given, gets the first such story's Reference (0 when none).
FiledStory LookUpFiledStory(cNewsDB &database, qint32 sourceReference, const QString &externalReference,
                            const QDateTime &itemTime = QDateTime(), qint32 *reference = nullptr);
