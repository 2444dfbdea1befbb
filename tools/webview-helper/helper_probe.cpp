#include "helper_probe.hpp"

#include <cstdlib>
#include <ctime>

namespace tolvane::webview {

Probe::Probe() {
    if (const char* path = std::getenv("TOLVANE_WEBVIEW_PROBE"); path != nullptr && *path != '\0')
        file_ = std::fopen(path, "ae");
}

Probe::~Probe() {
    if (file_ != nullptr) std::fclose(file_);
}

void Probe::mark(std::string_view event, std::string_view detail) {
    if (file_ == nullptr) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double ms = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    std::fprintf(file_, "%.3f %.*s", ms, static_cast<int>(event.size()), event.data());
    if (!detail.empty()) std::fprintf(file_, " %.*s", static_cast<int>(detail.size()), detail.data());
    std::fputc('\n', file_);
    std::fflush(file_);
}

const char* Probe::pageScript() {
    // stateChanged is assigned by the page's bridge; wrap whatever it assigns. After the window's
    // size settles, "page-fit" tells how the sheet's text sits in it: the window, the lowest and
    // rightmost text edges, and the pieces of text that overlap (the first few, and their number).
    return R"JS((function(){
const probe=(text)=>window.webkit.messageHandlers.tolvaneProbe.postMessage(text);
let wrapped;Object.defineProperty(globalThis,'stateChanged',{configurable:true,
get(){return wrapped;},set(f){wrapped=typeof f!=='function'?f:function(k,v){
probe('call '+k+(k==='windowMonitor'?' '+atob(v):''));return f(k,v);};}});
const fit=()=>{
  const sheet=document.querySelector('.sheet');if(!sheet)return;
  const pieces=[];const walker=document.createTreeWalker(sheet,NodeFilter.SHOW_TEXT);
  for(let node;(node=walker.nextNode());){
    const text=node.textContent.trim();if(!text||node.parentElement.closest('select'))continue;
    const range=document.createRange();range.selectNodeContents(node);
    const box=range.getBoundingClientRect();if(box.width>0&&box.height>0)pieces.push([text.slice(0,24),box]);
  }
  const overlaps=[];
  for(let i=0;i<pieces.length;++i)for(let j=i+1;j<pieces.length;++j){
    const a=pieces[i][1],b=pieces[j][1];
    if(Math.min(a.right,b.right)-Math.max(a.left,b.left)>1&&Math.min(a.bottom,b.bottom)-Math.max(a.top,b.top)>1)
      overlaps.push(pieces[i][0]+' | '+pieces[j][0]);
  }
  const edge=(side)=>Math.max(0,...pieces.map((piece)=>piece[1][side]));
  probe('page-fit '+JSON.stringify({width:innerWidth,height:innerHeight,bottom:edge('bottom'),
    right:edge('right'),pieces:pieces.length,overlaps:overlaps.length,first:overlaps.slice(0,4)}));
};
let timer=0;const soon=()=>{clearTimeout(timer);timer=setTimeout(fit,800);};
addEventListener('resize',soon);addEventListener('load',soon);
})();)JS";
}

}  // namespace tolvane::webview
