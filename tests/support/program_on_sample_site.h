// The whole program against the sample site, as the Qt tests drive it: the
// site on a free loopback port as the proxy of every fetch, a sandbox that
// holds the folder the book folders go in, and the window with its
// controller, shown offscreen. It goes in the order that leaves nothing
// behind what it uses: the controller (stopping its job), the window, the
// site, the sandbox.
#pragma once

#include <QtTest>

#include <filesystem>
#include <memory>
#include <string_view>

#include "tests/support/proxy_variables.h"
#include "tests/support/sandbox.h"
#include "text/codec.h"
#include "tools/sample-site/sample_site.h"
#include "ui/main_window.h"
#include "ui/window_controller.h"

class ProgramOnSampleSite {
  public:
    ProgramOnSampleSite() = default;
    ~ProgramOnSampleSite() {
        controller_.reset();
        window_.reset();
        site_.reset();
        sandbox_.reset();
    }
    ProgramOnSampleSite(const ProgramOnSampleSite&) = delete;
    ProgramOnSampleSite& operator=(const ProgramOnSampleSite&) = delete;

    // Starts it all in a sandbox named after name; the book folders go in
    // programFolder, a folder below the sandbox's root, or in the root itself.
    // False when the site could not start or the window did not show.
    bool Start(std::string_view name, const std::filesystem::path& programFolder = {}) {
        site_ = std::make_unique<sample_site::SampleSite>();
        if (!site_->Start()) {
            return false;
        }
        ClearProxyVariables();
        sample_site::UseAsHttpProxy(site_->BaseUrl());
        sandbox_ = std::make_unique<Sandbox>(name);
        program_ = programFolder.empty() ? sandbox_->Root() : sandbox_->Folder(programFolder);
        window_ = std::make_unique<MainWindow>();
        controller_ = std::make_unique<WindowController>(*window_, Utf8ToGbk(program_.string()));
        window_->show();
        return QTest::qWaitForWindowExposed(window_.get());
    }

    sample_site::SampleSite* Site() const { return site_.get(); }
    const std::filesystem::path& Root() const { return sandbox_->Root(); }
    // Where the book folders go.
    const std::filesystem::path& ProgramFolder() const { return program_; }
    MainWindow* Window() const { return window_.get(); }
    WindowController* Controller() const { return controller_.get(); }

  private:
    std::unique_ptr<sample_site::SampleSite> site_;
    std::unique_ptr<Sandbox> sandbox_;
    std::filesystem::path program_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<WindowController> controller_;
};
