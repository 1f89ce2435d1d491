#pragma once
// Whether a site's view shows a picture rather than an empty surface or the station's own artwork.
class CQRVBaseDlg;

namespace qrv::test {

[[nodiscard]] bool ViewShowsFrame(CQRVBaseDlg& window, int site);

}  // namespace qrv::test
