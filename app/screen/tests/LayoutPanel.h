#pragma once
// A site panel's controls and the layout over them, without the panel: for the tests of the layout and of the
// counts it keeps.
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <memory>
#include <vector>

#include "FontStatic.h"
#include "GridCtrl.h"
#include "MainScreenLayout.h"
#include "SiteCtrl.h"
#include "SiteModel.h"
#include "StaticImage.h"
#include "qrv_test/test_application.h"

namespace qrv::test {

// The control ids of the site panel, as the panel names its controls.
template <typename Widget>
Widget* Named(Widget* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// A site panel's controls and the layout over them, for the sites of Config.ini.
class Panel {
 public:
  explicit Panel(int sites) {
    for (int site = 0; site < sites; ++site) m_models.push_back(std::make_unique<SiteModel>());
    m_controls.infoMsg = Named(new CFontStatic(&m_owner), 1205);
    m_controls.logo = Named(new CStaticImage(&m_owner), 1203);
    m_controls.resultImages = &m_pictures;
    m_controls.lotButton = Named(new QPushButton(&m_owner), 1204);
    m_controls.startButton = Named(new QPushButton(&m_owner), 1017);
    m_controls.siteTab = Named(new QTabBar(&m_owner), 1216);
    m_controls.resultLabels = &m_messages;
    m_controls.zoomSlider = Named(new QSlider(&m_owner), 1184);
    m_controls.zoomText = Named(new QLabel(&m_owner), 1206);
    m_controls.userMsg = Named(new CFontStatic(&m_owner), 1208);
    m_controls.itemLists = &m_lists;
    m_controls.firmwareVersion = Named(new CFontStatic(&m_owner), 1223);
    m_controls.yieldLists = &m_yields;
    m_controls.stopButton = Named(new QPushButton(&m_owner), 1229);
    m_controls.itemVersion = Named(new CFontStatic(&m_owner), 1230);
    m_controls.averageDll = &m_averageDll;
    m_controls.averageThread = &m_averageThread;
    m_controls.errorList = Named(new CGridCtrl(&m_owner), 1232);
    m_controls.timeLabels = &m_times;
  }

  MainScreenLayout& Start() {
    std::vector<SiteModel*> models;
    for (const auto& model : m_models) models.push_back(model.get());
    m_layout.SetOwner(&m_owner);
    m_layout.Init(m_controls, models);
    QCoreApplication::processEvents();
    return m_layout;
  }

  QWidget& Owner() { return m_owner; }
  const MainScreenLayout::Controls& Controls() const { return m_controls; }
  MainScreenLayout& Layout() { return m_layout; }
  SiteModel& Model(int site) { return *m_models[static_cast<std::size_t>(site)]; }
  QWidget* Control(int id) { return m_owner.findChild<QWidget*>(QString::number(id)); }
  CFontStatic* Label(int id) { return m_owner.findChild<CFontStatic*>(QString::number(id)); }

 private:
  QApplication& m_app = qrv::test::TestApplication();
  // The models outlive the item lists that show them.
  std::vector<std::unique_ptr<SiteModel>> m_models;
  QWidget m_owner;
  std::vector<CStaticImage*> m_pictures;
  std::vector<CFontStatic*> m_messages, m_averageDll, m_averageThread, m_times;
  std::vector<CSiteCtrl*> m_lists;
  std::vector<CGridCtrl*> m_yields;
  MainScreenLayout::Controls m_controls;
  MainScreenLayout m_layout;
};

}  // namespace qrv::test
