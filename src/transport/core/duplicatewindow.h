// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <array>
#include <list>
#include <unordered_map>

namespace qor::transport {

// Recent message items per (source IP, sender key): a message whose item is
// among the last five of its key is a duplicate. The number of keys is
// bounded (least recently seen key goes first) since keys come from the
// network.
class DuplicateWindow {
public:
    static constexpr int kItemsPerKey = 5;

    struct Item {
        qint32 messageId = 0;
        quint16 fragmentIndex = 0;
        bool operator==(const Item &) const = default;
    };

    explicit DuplicateWindow(int maxKeys = 4096) : m_maxKeys(maxKeys) {}

    // True when the item was seen for the key; otherwise records it.
    bool checkAndRecord(quint32 sourceIp, const QByteArray &senderKey, Item item);
    int keyCount() const { return int(m_index.size()); }

private:
    struct Key {
        quint32 ip;
        QByteArray senderKey;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const noexcept;
    };
    struct Slot {
        Key key;
        std::array<Item, kItemsPerKey> items{};
        int count = 0; // items stored, up to kItemsPerKey
        int next = 0;  // ring position of the next item
    };
    using List = std::list<Slot>;

    int m_maxKeys;
    List m_lru;
    std::unordered_map<Key, List::iterator, KeyHash> m_index;
};

} // namespace qor::transport
