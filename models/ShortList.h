#ifndef ZT_MODELS_SHORTLIST_H
#define ZT_MODELS_SHORTLIST_H

// A list of at most N values held in place. The model tables are fixed data: a list inside a row
// is built at compile time and needs no constructor at load or destructor at exit.

#include <cstddef>
#include <initializer_list>

namespace ZT {
namespace BertAcquisitionManager {

// Not constexpr: a constant table whose list holds more than N values does not compile.
inline void TooManyValues() {}

template <typename T, std::size_t N>
class ShortList {
public:
    constexpr ShortList() = default;
    constexpr ShortList(std::initializer_list<T> values) {
        for (const T& value : values) {
            if (count_ == N) {
                TooManyValues();
                break;
            }
            items_[count_++] = value;
        }
    }

    constexpr const T* begin() const { return items_; }
    constexpr const T* end() const { return items_ + count_; }
    constexpr std::size_t size() const { return count_; }
    constexpr bool empty() const { return count_ == 0; }
    constexpr const T& operator[](std::size_t i) const { return items_[i]; }

private:
    T items_[N]{};
    std::size_t count_ = 0;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
