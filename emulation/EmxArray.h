#ifndef ZT_EMULATION_EMXARRAY_H
#define ZT_EMULATION_EMXARRAY_H

// The dynamically sized, column-major array record of the least-squares and interpolation
// numerics, and its routines, once for every element type. The numerics' namespaces expose them
// under their own names (emxInit_real_T, emxCreate_creal_T, ...).

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ZT {
namespace Numerics {

// A complex element: real part, then imaginary part.
struct creal_T {
    double re;
    double im;
};

template <typename T>
struct EmxArray {
    T* data;
    int32_t* size;
    int32_t capacity;
    int32_t dimensions;
    bool ownsData;
};

// Number of elements: the product of the extents (1 for a record without extents).
template <typename T>
int32_t EmxCount(const EmxArray<T>* array) {
    int32_t count = 1;
    for (int32_t i = 0; i < array->dimensions; ++i) {
        count *= array->size[i];
    }
    return count;
}

template <typename T>
void EmxInit(EmxArray<T>** handle, int dimensions) {
    auto* array = new EmxArray<T>;
    array->data = nullptr;
    array->dimensions = dimensions;
    array->size = new int32_t[dimensions > 0 ? dimensions : 1]();
    array->capacity = 0;
    array->ownsData = true;
    *handle = array;
}

// Grows the buffer after the caller changed the extents, keeping the first `oldCount` elements.
// The capacity doubles from at least 16, so repeated growth stays linear.
template <typename T>
void EmxEnsureCapacity(EmxArray<T>* array, int oldCount) {
    const int32_t newCount = EmxCount(array);
    if (newCount <= array->capacity) {
        return;
    }
    int32_t capacity = std::max<int32_t>(array->capacity, 16);
    while (capacity < newCount) {
        capacity = capacity > 1073741823 ? INT32_MAX : capacity * 2;
    }
    T* data = new T[capacity]();
    if (array->data != nullptr) {
        std::copy(array->data, array->data + std::max(oldCount, 0), data);
        if (array->ownsData) {
            delete[] array->data;
        }
    }
    array->data = data;
    array->capacity = capacity;
    array->ownsData = true;
}

template <typename T>
void EmxFree(EmxArray<T>** handle) {
    if (*handle == nullptr) {
        return;
    }
    if ((*handle)->ownsData) {
        delete[] (*handle)->data;
    }
    delete[] (*handle)->size;
    delete *handle;
    *handle = nullptr;
}

template <typename T>
void EmxDestroy(EmxArray<T>* array) {
    EmxFree(&array);
}

template <typename T>
EmxArray<T>* EmxCreateND(int dimensions, const int* extents) {
    EmxArray<T>* array = nullptr;
    EmxInit(&array, dimensions);
    for (int i = 0; i < dimensions; ++i) {
        array->size[i] = extents[i];
    }
    const int32_t count = EmxCount(array);
    array->data = new T[count > 0 ? count : 1]();
    array->capacity = count;
    return array;
}

template <typename T>
EmxArray<T>* EmxCreate(int rows, int columns) {
    const int extents[2] = {rows, columns};
    return EmxCreateND<T>(2, extents);
}

// A record over the caller's buffer: freeing it leaves the buffer alone.
template <typename T>
EmxArray<T>* EmxCreateWrapperND(T* data, int dimensions, const int* extents) {
    EmxArray<T>* array = nullptr;
    EmxInit(&array, dimensions);
    for (int i = 0; i < dimensions; ++i) {
        array->size[i] = extents[i];
    }
    array->data = data;
    array->capacity = EmxCount(array);
    array->ownsData = false;
    return array;
}

template <typename T>
EmxArray<T>* EmxCreateWrapper(T* data, int rows, int columns) {
    const int extents[2] = {rows, columns};
    return EmxCreateWrapperND(data, 2, extents);
}

// Gives a record `count` elements along its last extent, every other extent 1, keeping nothing.
template <typename T>
void EmxResizeVector(EmxArray<T>* array, int32_t count) {
    const int32_t old = EmxCount(array);
    for (int32_t i = 0; i + 1 < array->dimensions; ++i) {
        array->size[i] = 1;
    }
    if (array->dimensions > 0) {
        array->size[array->dimensions - 1] = count;
    }
    EmxEnsureCapacity(array, old);
}

// Makes a record an m x n matrix (keeping nothing).
template <typename T>
void EmxResizeMatrix(EmxArray<T>* array, int32_t rows, int32_t columns) {
    const int32_t old = EmxCount(array);
    array->size[0] = rows;
    if (array->dimensions > 1) {
        array->size[1] = columns;
    }
    EmxEnsureCapacity(array, old);
}

} // namespace Numerics
} // namespace ZT

// The routines under the numerics' own names, for one element type, in the namespace where the
// macro is expanded. Each namespace lists the members it has.
#define ZT_EMX_TYPES                                                            \
    using creal_T = ::ZT::Numerics::creal_T;                                    \
    using emxArray_real_T = ::ZT::Numerics::EmxArray<double>;                   \
    using emxArray_int32_T = ::ZT::Numerics::EmxArray<int32_t>;                 \
    using emxArray_creal_T = ::ZT::Numerics::EmxArray<::ZT::Numerics::creal_T>;

// The routines on real records that every namespace of the numerics has.
#define ZT_EMX_REAL_ROUTINES                                                                  \
    inline constexpr auto emxInit_real_T = ::ZT::Numerics::EmxInit<double>;                   \
    inline constexpr auto emxInit_real_T1 = ::ZT::Numerics::EmxInit<double>;                  \
    inline constexpr auto emxInitArray_real_T = ::ZT::Numerics::EmxInit<double>;              \
    inline constexpr auto emxEnsureCapacity_real_T = ::ZT::Numerics::EmxEnsureCapacity<double>; \
    inline constexpr auto emxEnsureCapacity_real_T1 = ::ZT::Numerics::EmxEnsureCapacity<double>; \
    inline constexpr auto emxFree_real_T = ::ZT::Numerics::EmxFree<double>;                   \
    inline constexpr auto emxDestroyArray_real_T = ::ZT::Numerics::EmxDestroy<double>;        \
    inline constexpr auto emxCreate_real_T = ::ZT::Numerics::EmxCreate<double>;               \
    inline constexpr auto emxCreateND_real_T = ::ZT::Numerics::EmxCreateND<double>;           \
    inline constexpr auto emxCreateWrapper_real_T = ::ZT::Numerics::EmxCreateWrapper<double>; \
    inline constexpr auto emxCreateWrapperND_real_T = ::ZT::Numerics::EmxCreateWrapperND<double>;

#endif
