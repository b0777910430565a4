#pragma once
// Dynamic class information: every class of the exception family names
// itself and its base, so a handler can ask what it caught by name
// ("CFileException") or test for an exact class or a family.
#define CLASSLIB_API __attribute__((visibility("default")))

struct CLASSLIB_API CRuntimeClass {
    const char* name;
    const CRuntimeClass* base;   // null for the root

    // True for this class and every class derived from it.
    bool IsDerivedFrom(const CRuntimeClass* other) const;
};

// In a class body: the class's own information and the virtual query.
#define CLASSLIB_DECLARE_DYNAMIC(cls)                  \
public:                                                \
    static const CRuntimeClass* ThisClass();           \
    const CRuntimeClass* GetRuntimeClass() const override;

// In the class's source file, once.
#define CLASSLIB_IMPLEMENT_DYNAMIC(cls, baseCls)                         \
    const CRuntimeClass* cls::ThisClass() {                              \
        static const CRuntimeClass info{#cls, baseCls::ThisClass()};     \
        return &info;                                                    \
    }                                                                    \
    const CRuntimeClass* cls::GetRuntimeClass() const { return ThisClass(); }
