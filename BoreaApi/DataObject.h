// A typed byte blob shared by reference count; writers make it unique first.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace QELCommon {

class DataObject {
public:
    DataObject();
    DataObject(const std::string& type, const std::string& data);
    DataObject(const DataObject& other);
    DataObject& operator=(const DataObject& other);
    virtual ~DataObject();

    // -1, 0 or 1: by type, then (when asked) by data, bytes unsigned, a prefix first.
    virtual int Compare(const DataObject& other, bool compareData) const;
    // Gives this object a private body when it shares one.
    virtual void MakeUnique();

    const std::string& GetType() const { return body_->type; }
    const std::string& GetData() const { return body_->data; }
    void SetType(const std::string& t);
    void SetData(const std::string& d);
    int32_t ShareCount() const { return body_->count.load(); }

private:
    struct Body {
        std::atomic<int32_t> count{1};
        std::string type, data;
    };
    static void Drop(Body* b);
    Body* body_;
};

int CompareBytes(const std::string& a, const std::string& b);

}  // namespace QELCommon
