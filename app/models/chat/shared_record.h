#pragma once

#include <memory>
#include <utility>

// An immutable record held through one shared pointer: copies are a pointer copy, so
// a list of records shares them between state copies. `with` gives a changed copy.
template <typename Self, typename Fields>
class SharedRecord {
public:
    SharedRecord() : d_(empty()) {}
    explicit SharedRecord(Fields fields) : d_(std::make_shared<const Fields>(std::move(fields))) {}

    const Fields &fields() const { return *d_; }
    const Fields *operator->() const { return d_.get(); }

    template <typename Change>
    Self with(Change &&change) const {
        Fields copy = *d_;
        std::forward<Change>(change)(copy);
        return Self(std::move(copy));
    }

    // The same stored record (not only an equal one).
    bool sharesWith(const SharedRecord &other) const { return d_ == other.d_; }

    bool operator==(const SharedRecord &other) const { return d_ == other.d_ || *d_ == *other.d_; }

private:
    static const std::shared_ptr<const Fields> &empty() {
        static const std::shared_ptr<const Fields> fields = std::make_shared<const Fields>();
        return fields;
    }

    std::shared_ptr<const Fields> d_;
};
