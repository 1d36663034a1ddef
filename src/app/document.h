// The document: ties the framework's file commands to the view's recording store.
#pragma once

#include "platform/ui/framework.h"

class CQMXDoc : public CDocument {
protected:
    CQMXDoc() = default;
    DECLARE_DYNCREATE(CQMXDoc)

public:
    BOOL OnNewDocument() override;
    void Serialize(CArchive& ar) override;

protected:
    DECLARE_MESSAGE_MAP()
};
