#pragma once

#include <QtGlobal>

#include <optional>

// Which member the detail screen shows, and how many members it has shown. Work started for one
// member keeps the count it started under: when the count has moved on, another member is shown,
// and what the work brings back is no longer his to show.
class ShownMember
{
public:
    [[nodiscard]] std::optional<qint64> id() const { return m_id; }
    [[nodiscard]] quint64 generation() const { return m_generation; }
    [[nodiscard]] bool isStill(quint64 generation) const { return generation == m_generation; }
    void replace(qint64 id)
    {
        m_id = id;
        ++m_generation;
    }

private:
    std::optional<qint64> m_id;
    quint64 m_generation = 0;
};
