#pragma once

namespace platform {

// Whether this process may watch keys and type into other applications, and whether the
// focused element takes secrets.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    // The X display answers and offers the input extensions (XTest, XInput 2); false under
    // a display server that gives no such access.
    virtual bool isTrusted() const = 0;
    // The focused element is a password field (AT-SPI role "password text").
    virtual bool isSecureInputEnabled() const = 0;

    static Accessibility& shared();
    static void setSharedForTesting(Accessibility* accessibility);
};

class FakeAccessibility : public Accessibility {
public:
    bool isTrusted() const override { return trusted; }
    bool isSecureInputEnabled() const override { return secureInput; }
    bool trusted = true;
    bool secureInput = false;
};

}  // namespace platform
