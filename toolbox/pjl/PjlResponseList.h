#pragma once

#include "toolbox/pjl/PjlQueryTable.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <deque>

namespace vn {

// One block of a printer's answer: the command from its echo line and the body.
struct PjlResponse
{
    QString command;
    QString response;
};

// The parsed answer of one exchange, in the order the printer sent the blocks. Appending never
// moves existing pairs, so a reader may keep references while more answers are parsed in.
class PjlResponseList
{
public:
    using const_iterator = std::deque<PjlResponse>::const_iterator;

    void append(PjlResponse pair) { m_pairs.push_back(std::move(pair)); }
    void clear() { m_pairs.clear(); }

    std::size_t size() const { return m_pairs.size(); }
    bool isEmpty() const { return m_pairs.empty(); }
    const PjlResponse &at(std::size_t index) const { return m_pairs.at(index); }
    const_iterator begin() const { return m_pairs.begin(); }
    const_iterator end() const { return m_pairs.end(); }

    // The first pair, from the head, whose command equals `command` (case ignored); nullptr
    // when there is none.
    const PjlResponse *find(QStringView command) const;

private:
    std::deque<PjlResponse> m_pairs;
};

// True when the answer holds what `table` asks for: for every row, a pair with the row's
// command (first from the head, case ignored) whose response contains each of the row's keys
// (case-sensitive). A table without rows accepts any list.
bool ValidateResponses(const PjlResponseList &list, const PjlQueryTable &table);

} // namespace vn
