// GoogleTest fixtures for the host suites: the built module loaded with its factory, and one
// instance.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host.h"
#include "host_objects.h"

namespace testhost {

// The built module, loaded and entered, and its factory. Members are released in reverse order,
// so whatever a derived fixture holds goes before the factory and the module.
template <class Base>
class ModuleFixtureOf : public Base {
 protected:
  void SetUp() override {
    std::string error;
    module_ = LoadedModule::Load(ModulePath(), &error);
    ASSERT_NE(module_, nullptr) << error;
    factory_ = Ref<vst3::IPluginFactory>(module_->GetPluginFactory());
    ASSERT_TRUE(factory_);
  }

  std::unique_ptr<LoadedModule> module_;
  Ref<vst3::IPluginFactory> factory_;
};

// For suites about the module as a whole.
using ModuleFixture = ModuleFixtureOf<::testing::Test>;

// For suites run once per class; the parameter is the factory's class index.
using ClassFixture = ModuleFixtureOf<::testing::TestWithParam<int>>;

// ClassFixture with one instance of the class, created (not yet initialized) in SetUp.
class InstanceFixture : public ClassFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ClassFixture::SetUp());
    std::string error;
    instance_ = HostInstance::Create(factory_.get(), GetParam(), &error);
    ASSERT_NE(instance_, nullptr) << error;
  }

  std::unique_ptr<HostInstance> instance_;
};

}  // namespace testhost
