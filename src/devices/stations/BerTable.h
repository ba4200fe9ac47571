#pragma once
// The report range dialogs of the device windows: a record selection frame
// over the dialog's own copy of one table, with the sort orders offered, the
// counter "selected/records" and the buttons "OK", "Abbrechen", "Hilfe". OK
// with no row selected shows the dialog's message and keeps it open.

#include "platform/db/Table.h"

#include "frame/BerAusw.h"

#include <QDialog>

namespace rdesk {

class TBerAuswFrame;

class TBerTableForm : public TRangeDialog
{
    Q_OBJECT

public:
    // `archive`: the table lives in the archive, not in the event.
    TBerTableForm(QWidget *owner, const QString &caption, const QString &tableName, bool archive,
                  const QString &emptyMessage, const QStringList &indexCaptions, const QStringList &indexNames,
                  const QStringList &fieldNames, const QStringList &columnTitles = {});
    ~TBerTableForm() override;

    db::Table Table;
    TBerAuswFrame *Frame = nullptr;
    // The rows picked, in the order of the dialog's table.
    QList<db::Bookmark> Selected() const;
    // The index the dialog's table is sorted by.
    QString IndexName() const { return Table.IndexName(); }

    void accept() override;

protected:
    void ReadForShow() override;

private:
    QString m_emptyMessage;
};

} // namespace rdesk
