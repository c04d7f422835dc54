#pragma once

#include "TovraCore/Base/FindBy.h"

#include <QUuid>

#include <vector>

// Lists of records that have an `id`.

namespace tovra {

/// Null when there is none.
template <class List>
auto *findByID(List &records, const QUuid &id)
{
    return findBy(records, &List::value_type::id, id);
}

template <class Record>
void replaceOrAppend(std::vector<Record> &records, const Record &record)
{
    if (Record *earlier = findByID(records, record.id))
        *earlier = record;
    else
        records.push_back(record);
}

template <class Record>
void removeByID(std::vector<Record> &records, QUuid id)
{
    std::erase_if(records, [&](const Record &record) { return record.id == id; });
}

} // namespace tovra
