// Machine overlays: a user's own changes to HKEY_LOCAL_MACHINE, kept apart from a machine hive
// this user cannot write, and the merged view of both (see Registry.h for the rule).
//
// An overlay is a hive of the same shape as the machine hive whose nodes and values say what
// differs for this user: a value set here wins over the machine's; a value marked `deleted`
// hides the machine's value of that name; a key marked `replaced` hides the machine's key at
// that path with everything below it, and one marked `deleted` removes the key as well.

#include "platform/Registry_p.h"

namespace vn::registry {

namespace {

bool sameValue(const Value &a, const Value &b)
{
    return a.type == b.type && a.text == b.text && a.dword == b.dword && a.binary == b.binary;
}

bool sameHive(const Node &a, const Node &b)
{
    if (a.className != b.className || a.values.size() != b.values.size() ||
        a.children.size() != b.children.size())
        return false;
    for (const auto &[folded, value] : a.values) {
        const auto other = b.values.find(folded);
        if (other == b.values.end() || !sameValue(value, other->second))
            return false;
    }
    for (const auto &[folded, child] : a.children) {
        const auto other = b.children.find(folded);
        if (other == b.children.end() || !sameHive(*child, *other->second))
            return false;
    }
    return true;
}

// Merges `overlay` into `into`, a copy of the machine's node at the same path (or an empty node
// where the machine has none).
void mergeInto(Node &into, const Node &overlay)
{
    if (overlay.replaced) {
        into.values.clear();
        into.children.clear();
        into.className.clear();
    }
    if (!overlay.className.isEmpty())
        into.className = overlay.className;
    for (const auto &[folded, value] : overlay.values) {
        if (value.deleted) {
            into.values.erase(folded);
            continue;
        }
        Value &slot = into.valueSlot(value.name);
        const QString keptName = slot.name;
        slot = value;
        slot.name = keptName;
    }
    for (const auto &[folded, child] : overlay.children) {
        if (child->deleted) {
            into.children.erase(folded);
            continue;
        }
        mergeInto(into.ensureChild(child->name), *child);
    }
}

// Makes `overlay` (the overlay's node at a path) hold exactly `after`, hiding whatever the
// machine has there.
void replaceWith(Node &overlay, const Node &after)
{
    Node copy = copyHive(after);
    copy.name = overlay.name;
    copy.replaced = true;
    overlay = std::move(copy);
}

} // namespace

Node copyHive(const Node &node)
{
    Node copy;
    copy.name = node.name;
    copy.className = node.className;
    copy.values = node.values;
    copy.replaced = node.replaced;
    copy.deleted = node.deleted;
    for (const auto &[folded, child] : node.children)
        copy.children.emplace(folded, std::make_unique<Node>(copyHive(*child)));
    return copy;
}

Node mergedHive(const Node &machine, const Node &overlay)
{
    Node merged = copyHive(machine);
    mergeInto(merged, overlay);
    return merged;
}

void recordOverlayChanges(Node &overlay, const Node &before, const Node &after)
{
    if (before.className != after.className) {
        // A class is set only when a key is created; a key created anew replaces the machine's.
        replaceWith(overlay, after);
        return;
    }
    for (const auto &[folded, value] : before.values) {
        if (after.values.find(folded) == after.values.end()) {
            Value &slot = overlay.valueSlot(value.name);
            slot = Value();
            slot.name = value.name;
            slot.deleted = true;
        }
    }
    for (const auto &[folded, value] : after.values) {
        const auto old = before.values.find(folded);
        if (old == before.values.end() || !sameValue(old->second, value)) {
            Value &slot = overlay.valueSlot(value.name);
            const QString keptName = slot.name;
            slot = value;
            slot.name = keptName;
        }
    }
    for (const auto &[folded, child] : before.children) {
        if (after.children.find(folded) == after.children.end()) {
            Node &gone = overlay.ensureChild(child->name);
            gone.values.clear();
            gone.children.clear();
            gone.className.clear();
            gone.replaced = true;
            gone.deleted = true;
        }
    }
    for (const auto &[folded, child] : after.children) {
        const auto old = before.children.find(folded);
        if (old == before.children.end()) {
            Node &added = overlay.ensureChild(child->name);
            replaceWith(added, *child);
        } else if (!sameHive(*old->second, *child)) {
            recordOverlayChanges(overlay.ensureChild(child->name), *old->second, *child);
        }
    }
}

} // namespace vn::registry
