#pragma once

#include <type_traits>
#include <utility>

namespace orv::platform {

template <typename T> class TestOverride;

// A process-wide setting that tests change and the program only reads: the
// path of the executable, the adapters, the discovery intervals, the server
// clock and so on. Each is reached through a function named after what it
// holds with "ForTests" appended (executablePathForTests()); the program
// reads value(), and a test changes it only through a TestOverride, which
// puts the previous value back when the test is done with it.
template <typename T> class TestSetting
{
public:
    // `changed` runs after every change, for a setting whose change must
    // reset more (queued test answers, say).
    explicit TestSetting(T initial = T{}, void (*changed)() = nullptr) : m_value(std::move(initial)), m_changed(changed)
    {
    }
    TestSetting(const TestSetting&) = delete;
    TestSetting& operator=(const TestSetting&) = delete;

    const T& value() const { return m_value; }

private:
    friend class TestOverride<T>;
    void set(T value)
    {
        m_value = std::move(value);
        if (m_changed)
            m_changed();
    }

    T m_value;
    void (*m_changed)();
};

// Sets a test setting for the guard's lifetime and restores the previous
// value when it ends, so no test leaves its setting behind for the next
// one. Guards nest and end in reverse order. A guard for the whole test
// case is a member of the test object (std::optional when it is made in
// initTestCase or init).
template <typename T> class [[nodiscard]] TestOverride
{
public:
    TestOverride(TestSetting<T>& setting, std::type_identity_t<T> value)
        : m_setting(setting), m_previous(setting.value())
    {
        m_setting.set(std::move(value));
    }
    ~TestOverride() { m_setting.set(std::move(m_previous)); }
    TestOverride(const TestOverride&) = delete;
    TestOverride& operator=(const TestOverride&) = delete;

private:
    TestSetting<T>& m_setting;
    T m_previous;
};

template <typename T> TestOverride(TestSetting<T>&, std::type_identity_t<T>) -> TestOverride<T>;

} // namespace orv::platform
