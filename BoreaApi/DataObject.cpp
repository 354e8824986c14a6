/*
 * Implements a type and data pair whose body is shared by an atomic count, copied only when a
 * holder is about to change it.
 */
#include "BoreaApi/DataObject.h"

#include <algorithm>
#include <cstring>

namespace QELCommon {

int CompareBytes(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;  // memcmp compares as unsigned char
    if (c != 0) return c < 0 ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

DataObject::DataObject() : body_(new Body) {}

DataObject::DataObject(const std::string& type, const std::string& data) : body_(new Body) {
    body_->type = type;
    body_->data = data;
}

// Costs one count, not a copy of the strings.
DataObject::DataObject(const DataObject& o) : body_(o.body_) { body_->count.fetch_add(1); }

DataObject& DataObject::operator=(const DataObject& o) {
    if (body_ == o.body_) return *this;
    // The new body is counted before the old one is dropped, so it has a holder throughout.
    o.body_->count.fetch_add(1);
    Drop(body_);
    body_ = o.body_;
    return *this;
}

DataObject::~DataObject() { Drop(body_); }

void DataObject::Drop(Body* b) {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last holder.
    if (b->count.fetch_sub(1) <= 1) delete b;
}

int DataObject::Compare(const DataObject& o, bool compareData) const {
    const int t = CompareBytes(body_->type, o.body_->type);
    if (t != 0 || !compareData) return t;
    return CompareBytes(body_->data, o.body_->data);
}

void DataObject::MakeUnique() {
    // A sole holder writes in place; with a count of 2, the other holder keeps the old strings.
    if (body_->count.load() < 2) return;
    Body* mine = new Body;
    mine->type = body_->type;
    mine->data = body_->data;
    Drop(body_);  // the old body goes when this was its last other holder
    body_ = mine;
}

void DataObject::SetType(const std::string& t) {
    MakeUnique();
    body_->type = t;
}

void DataObject::SetData(const std::string& d) {
    MakeUnique();
    body_->data = d;
}

}  // namespace QELCommon
