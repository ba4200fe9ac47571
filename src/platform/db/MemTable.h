#pragma once
// A table held in memory: report rows, recipient and selection lists.
//
// Fields are declared while it is closed; Open starts it empty and Close
// forgets its rows. Rows keep the order in which they were added (Insert
// places a row before the current one, Append at the end) until
// SortOnFields orders them; filters, Locate, bookmarks, events and
// calculated fields work as on a stored table.

#include "platform/db/DataSet.h"

#include <unordered_map>

namespace rdesk::db {

class MemTable : public DataSet
{
    Q_OBJECT

public:
    explicit MemTable(QObject *parent = nullptr);
    ~MemTable() override;

    void AddField(const QString &name, FieldType type, int size = 0, bool required = false);
    void SetFieldDefs(const QList<FieldDef> &defs);
    QList<FieldDef> FieldDefs() const { return m_defs; }

    void EmptyTable();
    // Stable sort on fields "A;B"; texts without regard to letter case unless
    // told otherwise. The current row stays current.
    void SortOnFields(const QString &fields, bool caseInsensitive = true, bool descending = false);

protected:
    QList<FieldDef> doOpen() override;
    void doClose() override;
    void loadOrder() override;
    const RowData &rowAt(int pos) override;
    void doEditCheck(qint64, qint64) override {}
    qint64 doInsert(QVector<QVariant> &values) override;
    qint64 doUpdate(qint64 id, qint64 version, const QVector<QVariant> &values,
                    const std::vector<bool> &changed) override;
    void doDelete(qint64 id, qint64 version) override;
    int placeFor(qint64 id, const QVector<QVariant> &values, int atPos, bool inserted, bool appended) override;
    bool keyUnchanged(int, const QVector<QVariant> &) const override { return true; }

private:
    QList<FieldDef> m_defs;
    std::unordered_map<qint64, RowData> m_rows;
    std::vector<qint64> m_physical;
    qint64 m_nextId = 1;
    qint64 m_nextAuto = 1;
};

} // namespace rdesk::db
